/*
 * Test helpers shared by the suites: a self-removing temporary folder, plain file reads and
 * writes, and a Sandbox. The Sandbox points HOME, the XDG folders and the registry folder at a
 * fresh tree and restores the environment afterwards. A runner starts a program and collects its
 * output and exit status. RunProgram hands the current environment to the child, so a Sandbox must
 * outlive the programs it prepares for.
 */
#include "testkit/testkit.h"

#include "platform/process.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace dln::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "dlntest.XXXXXX").string();
    // mkdtemp fills in the X's in place inside pattern's buffer, so path_ takes the folder's real
    // name.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary folder");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // Make everything writable first so read-only fixtures go too.
    std::error_code ec;
    // Directories lacking write or execute bits would stop remove_all from deleting their entries.
    // Errors are kept in ec, so the destructor never throws.
    for (auto it = fs::recursive_directory_iterator(path_, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // The stream is not checked, so a file that cannot be opened reads as an empty string.
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& data) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
}

bool Exists(const std::string& path) {
    struct stat st {};
    // Uses lstat, so a dangling symbolic link still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be read gives an empty list. Names are sorted so tests can compare
    // listings directly.
    for (const auto& e : fs::directory_iterator(path, ec)) {
        names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string FindProgram(const std::string& name) {
    return platform::locate_program(name).value_or("");
}

std::string BinDir() {
    return DLN_BIN_DIR;
}

std::string SourceDir() {
    return DLN_SOURCE_DIR;
}

namespace {

// WINEPREFIX too: the game lookup reads the prefix it names.
const char* const kSandboxVariables[] = {"HOME",          "DLN_REGISTRY_DIR", "XDG_CONFIG_HOME",
                                         "XDG_DATA_HOME", "XDG_CACHE_HOME",   "XDG_RUNTIME_DIR",
                                         "DLN_ANSWERS",   "WINEPREFIX",       "USER"};

} // namespace

// Puts a backslash before each backslash or double quote; for example, a"b\c becomes a\"b\\c.
std::string EscapeRegText(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

Sandbox::Sandbox() {
    // Only variables set now are remembered; the destructor unsets the others.
    for (const char* name : kSandboxVariables) {
        if (const char* v = std::getenv(name)) {
            saved_env_[name] = v;
        }
    }
    // After the tree is made, the run folder is limited to its owner, and HOME and the XDG
    // variables point inside home.
    for (const char* sub : {"home", "home/.config", "home/.local/share", "home/.cache", "run",
                            "registry", "game", "manager"}) {
        fs::create_directories(root() + "/" + sub);
    }
    ::chmod((root() + "/run").c_str(), 0700);
    ::setenv("HOME", home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home() + ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home() + ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home() + ".cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root() + "/run").c_str(), 1);
    ::setenv("DLN_REGISTRY_DIR", registry().c_str(), 1);
    ::unsetenv("DLN_ANSWERS");
    ::unsetenv("WINEPREFIX");
    // DLN_ANSWERS and WINEPREFIX are cleared above, so an outer setting cannot answer prompts or
    // redirect the game lookup. Names are appended to manager() and home() directly.
    for (const char* sub : {"cashe", "installed/configs", "installed/uninstalls",
                            "installed/rbackups", "backups", "languages"}) {
        fs::create_directories(manager() + sub);
    }
    // Replaces system.reg with just these two machine keys.
    SetMachineValues({{"Software\\QOX\\soft\\dln_skinmanager", {{"dir", manager()}}},
                      {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                       "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1",
                       {{"InstallLocation", game()}}}});
}

Sandbox::~Sandbox() {
    // Puts back each saved value and unsets the variables that were absent when the Sandbox was
    // built.
    for (const char* name : kSandboxVariables) {
        auto it = saved_env_.find(name);
        if (it != saved_env_.end()) {
            ::setenv(name, it->second.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
}

void Sandbox::SetMachineValues(
    const std::map<std::string, std::map<std::string, std::string>>& keys) {
    // Rebuilds the whole file on each call, so earlier keys are lost unless passed again.
    std::string text =
        "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n#arch=win32\n";
    for (const auto& [key, values] : keys) {
        std::string escaped;
        // Key names double each backslash in the bracketed header, while value names and values go
        // through EscapeRegText.
        for (char c : key) {
            escaped += c;
            if (c == '\\') {
                escaped += '\\';
            }
        }
        text += "\n[" + escaped + "] 1700000000\n#time=1d9a0b0c0d0e0f0\n";
        for (const auto& [name, value] : values) {
            text += "\"" + EscapeRegText(name) + "\"=\"" + EscapeRegText(value) + "\"\n";
        }
    }
    WriteFile(registry() + "system.reg", text);
}

void Sandbox::InstallPrograms(const std::vector<std::string>& programs) {
    for (const std::string& program : programs) {
        // Programs are copied by name from the build's binary folder; the language files are
        // always copied, overwriting earlier copies.
        fs::copy_file(BinDir() + "/" + program, manager() + program,
                      fs::copy_options::overwrite_existing);
    }
    fs::copy(SourceDir() + "/data/languages", manager() + "languages",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    // Pictures and guides are rendered by the build next to the programs' folder.
    const fs::path rendered = fs::path(BinDir()).parent_path() / "data";
    // Images and help are copied only when the build has rendered them.
    for (const char* folder : {"images", "help"}) {
        if (fs::is_directory(rendered / folder)) {
            fs::copy(rendered / folder, manager() + folder,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
    }
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& cwd) {
    int out_pipe[2], err_pipe[2];
    // O_CLOEXEC keeps both pipe ends out of the child, except where dup2 puts the write ends on
    // stdout and stderr.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    if (!cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn takes program as a path with no search. The child inherits the current
    // environment, including whatever a Sandbox or RunAnswered set.
    int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    // The parent has closed its write ends, so each pipe reaches end of file once the child and
    // its descendants close theirs. A spawn failure gives only an err text.
    RunResult result;
    if (rc != 0) {
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        result.err = "cannot start " + program;
        return result;
    }
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are drained together, so a child that fills one while the other is being read
    // cannot block. A read of zero or an error closes that pipe.
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR))) {
                char buf[4096];
                ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    sinks[i]->append(buf, static_cast<std::size_t>(n));
                } else {
                    ::close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                }
            }
        }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A signal shows as 128 plus its number; for example, 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

RunResult RunAnswered(const std::string& answers, const std::string& program,
                      const std::vector<std::string>& args) {
    ::setenv("DLN_ANSWERS", answers.c_str(), 1);
    // DLN_ANSWERS is set only around this run, so the child sees the answers and later code in the
    // test does not.
    RunResult r = RunProgram(program, args);
    ::unsetenv("DLN_ANSWERS");
    return r;
}

} // namespace dln::test
