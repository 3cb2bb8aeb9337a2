#include "platform/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

extern char** environ;

namespace dln::platform {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    std::string cwd;
    char buffer[4096];
    if (::getcwd(buffer, sizeof buffer) != nullptr) {
        cwd = buffer;
    }
    return cwd + "/" + path;
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// argv for exec: the program itself, then the arguments; the strings must
// outlive the call.
std::vector<char*> make_argv(const std::string& program,
                             const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return argv;
}

// The exit status, -1 when the program did not end normally or was reaped
// by the kernel.
int wait_for(pid_t pid) {
    int status = 0;
    pid_t result;
    do {
        result = ::waitpid(pid, &status, 0);
    } while (result < 0 && errno == EINTR);
    // With SIGCHLD ignored the kernel reaps children itself and waitpid
    // cannot wait; watch the process instead until it is gone.
    if (result < 0 && errno == ECHILD) {
        while (::kill(pid, 0) == 0 || errno == EPERM) {
            ::usleep(20000);
        }
        return -1;
    }
    return result == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Signals a GUI program ignores or blocks (SIGPIPE, SIGCHLD) must not be
// inherited by the programs it starts.
void reset_signals_in_child() {
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
}

// The caller's environment with the changed variables replaced (or added).
std::vector<std::string> changed_environment(const EnvironmentChanges& changes) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        bool replaced = false;
        for (const auto& [name, value] : changes) {
            replaced = replaced || (entry.size() > name.size() && entry.starts_with(name) &&
                                    entry[name.size()] == '=');
        }
        if (!replaced) {
            entries.emplace_back(entry);
        }
    }
    for (const auto& [name, value] : changes) {
        entries.push_back(name + "=" + value);
    }
    return entries;
}

} // namespace

// A program named without a folder is looked up in PATH, before any fork, so
// the child only has to call execve.
std::optional<std::string> locate_program(const std::string& program) {
    if (program.empty()) {
        return std::nullopt;
    }
    if (program.find('/') != std::string::npos) {
        return is_executable_file(program) ? std::optional<std::string>(program) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        std::size_t colon = folders.find(':');
        std::string folder(folders.substr(0, colon));
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
        if (is_executable_file(candidate)) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        folders.remove_prefix(colon + 1);
    }
}

std::vector<std::string> split_command_line(std::string_view parameters) {
    std::vector<std::string> arguments;
    std::size_t i = 0;
    const std::size_t n = parameters.size();
    while (true) {
        while (i < n && is_blank(parameters[i])) {
            ++i;
        }
        if (i >= n) {
            break;
        }
        std::string argument;
        // quotes counts the quotes of the current run modulo 3: 1 = inside a
        // quoted part. A third quote in a row is a literal quote, and two in a
        // row leave the quoted part, as CommandLineToArgvW does.
        int quotes = 0;
        while (i < n && !(quotes == 0 && is_blank(parameters[i]))) {
            char c = parameters[i];
            if (c == '\\') {
                std::size_t backslashes = 0;
                while (i < n && parameters[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < n && parameters[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                        continue;
                    }
                    // An even run: the quote below is a delimiter.
                } else {
                    argument.append(backslashes, '\\');
                    continue;
                }
            }
            if (parameters[i] == '"') {
                ++quotes;
                ++i;
                while (i < n && parameters[i] == '"') {
                    if (++quotes == 3) {
                        argument += '"';
                        quotes = 0;
                    }
                    ++i;
                }
                if (quotes == 2) {
                    quotes = 0;
                }
                continue;
            }
            argument += parameters[i];
            ++i;
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

bool run_and_wait(const std::string& program, const std::vector<std::string>& arguments,
                  const EnvironmentChanges& changes) {
    return run_for_status(program, arguments, changes).has_value();
}

std::optional<int> run_for_status(const std::string& program,
                                  const std::vector<std::string>& arguments,
                                  const EnvironmentChanges& changes) {
    if (!is_executable_file(program)) {
        return std::nullopt;
    }
    std::vector<std::string> environment = changed_environment(changes);
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // The working folder changes before exec, so the program path must not
    // depend on the old one.
    const std::string path = absolute_path(program);
    const std::string folder = folder_of(path);
    std::vector<char*> argv = make_argv(path, arguments);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (::posix_spawn_file_actions_init(&actions) != 0) {
        return std::nullopt;
    }
    if (::posix_spawnattr_init(&attributes) != 0) {
        ::posix_spawn_file_actions_destroy(&actions);
        return std::nullopt;
    }
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGCHLD);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    int result = ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (result == 0) {
        result = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        return std::nullopt;
    }
    return wait_for(pid);
}

bool start_detached(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& working_dir) {
    std::optional<std::string> located = locate_program(program);
    if (!located) {
        return false;
    }
    // Everything the children need is prepared here: between fork and exec
    // only async-signal-safe calls are allowed.
    const std::string path = working_dir.empty() ? *located : absolute_path(*located);
    std::vector<char*> argv = make_argv(working_dir.empty() ? program : path, arguments);
    const char* folder = working_dir.empty() ? nullptr : working_dir.c_str();

    // The grandchild reports a failed exec through this pipe; a successful
    // exec closes it (O_CLOEXEC) without writing.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        return false;
    }
    pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::close(report[0]);
        ::setsid();
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            reset_signals_in_child();
            int err = 0;
            if (folder != nullptr && ::chdir(folder) != 0) {
                err = errno;
            } else {
                ::execve(path.c_str(), argv.data(), environ);
                err = errno;
            }
            ssize_t ignored = ::write(report[1], &err, sizeof err);
            (void)ignored;
            ::_exit(127);
        }
        if (grandchild < 0) {
            int err = errno;
            ssize_t ignored = ::write(report[1], &err, sizeof err);
            (void)ignored;
        }
        // The grandchild is adopted by init, so nobody has to wait for it.
        ::_exit(0);
    }
    ::close(report[1]);
    wait_for(child);
    int err = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    return n == 0;
}

bool shell_open(const std::string& target, const std::vector<std::string>& arguments) {
    if (target.empty()) {
        return false;
    }
    if (is_executable_file(target)) {
        // A program named without a folder is the file in the working folder,
        // as the shell would take it, not a search through PATH.
        return start_detached(target.find('/') == std::string::npos ? "./" + target : target,
                              arguments);
    }
    // The opener takes one document; parameters belong to programs only. A
    // name starting with '-' would be read as an option.
    std::string document = target.front() == '-' ? "./" + target : target;
    return start_detached("xdg-open", {document});
}

} // namespace dln::platform
