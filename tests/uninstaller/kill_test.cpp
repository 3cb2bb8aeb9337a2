// The real kit_deploy and kit_revert killed with SIGKILL at random moments of
// their work, over a package that overwrites many game files, backups on and
// off. After each kill the next start finishes what was left; the game must
// then be byte for byte as before the operation or as after it, never a mix,
// with the mod's record telling which. Then the player goes on: installs
// again, removes again; every removal with backups puts every stock byte back.
// Also: one install or removal at a time.

#include "common/language.h"
#include "format/format.h"
#include "installer/package_fixture.h"
#include "modscript/journal.h"
#include "platform/instance_lock.h"
#include "uninstaller/uninstall_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 4;
constexpr int kFilesPerFolder = 50;
constexpr int kStockPerFolder = 40; // overwritten: 160 of 200

std::string PayloadName(int folder, int file) {
    return "Data/Set" + std::to_string(folder) + "/f" + std::to_string(file) + ".dds";
}

std::string Bytes(std::mt19937& rng, const std::string& tag) {
    std::string out(static_cast<std::size_t>(std::uniform_int_distribution<int>(500, 3000)(rng)),
                    '\0');
    for (char& c : out) {
        c = static_cast<char>(rng() & 0xFF);
    }
    return tag + out;
}

PackageSpec KillPackage(bool backups) {
    PackageSpec spec;
    spec.id = "KillMod";
    spec.name = "Kill Mod";
    spec.script = "var i, j: Integer; D, N: string;\nbegin\n  SetDoBackup(" +
                  std::string(backups ? "True" : "False") +
                  ");\n"
                  "  for i := 0 to " +
                  std::to_string(kFolders - 1) +
                  " do begin\n"
                  "    D := 'Data\\Set' + IntToStr(i) + '\\';\n"
                  "    tCreateDir(GetDLNPath + D);\n"
                  "    for j := 0 to " +
                  std::to_string(kFilesPerFolder - 1) +
                  " do begin\n"
                  "      N := D + 'f' + IntToStr(j) + '.dds';\n"
                  "      tCopyFileEx(GetExtrPath + N, GetDLNPath + N, [pcfOverwrite]);\n"
                  "    end;\n  end;\n"
                  "  tCreateDir(GetDLNPath + 'Data\\Fresh\\Folder');\n"
                  "  tCopyFileEx(GetExtrPath + 'extra.txt', GetDLNPath + "
                  "'Data\\Fresh\\Folder\\extra.txt', [pcfOverwrite]);\n"
                  "end.\n";
    std::mt19937 rng(backups ? 11 : 12);
    for (int f = 0; f < kFolders; ++f) {
        for (int i = 0; i < kFilesPerFolder; ++i) {
            spec.payload[PayloadName(f, i)] = Bytes(rng, "mod ");
        }
    }
    spec.payload["extra.txt"] = "extra";
    return spec;
}

// The game as it ships: the first files of each folder exist.
Tree StockGame() {
    Tree tree;
    std::mt19937 rng(5);
    tree["Data"] = "<dir>";
    for (int f = 0; f < kFolders; ++f) {
        tree["Data/Set" + std::to_string(f)] = "<dir>";
        for (int i = 0; i < kStockPerFolder; ++i) {
            tree[PayloadName(f, i)] = Bytes(rng, "stock ");
        }
    }
    tree["Data/trucks.ini"] = "[Trucks]\r\nStock=1\r\n";
    return tree;
}

void LayOut(const std::string& root, const Tree& tree) {
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& [path, content] : tree) {
        if (content == "<dir>") {
            fs::create_directories(root + path);
        } else {
            WriteFile(root + path, content);
        }
    }
}

// Temporary files of an atomic write anywhere below root.
std::vector<std::string> Temporaries(const std::string& root) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename().string().find(".dlncopy-") != std::string::npos) {
            found.push_back(it->path().string());
        }
    }
    return found;
}

// One sandbox driven from its own thread: its programs get its environment
// explicitly (the process environment is shared by the threads).
class Lane {
public:
    // told: the texts that say an interrupted operation was finished.
    Lane(Sandbox& box, int index, bool backups, std::string package, std::vector<std::string> told)
        : box_(box), index_(index), backups_(backups), package_(std::move(package)),
          told_(std::move(told)), rng_(1000 + static_cast<unsigned>(index)) {
        const std::string root = box.root();
        const std::map<std::string, std::string> own = {
            {"HOME", box.home()},
            {"XDG_CONFIG_HOME", box.home() + ".config"},
            {"XDG_DATA_HOME", box.home() + ".local/share"},
            {"XDG_CACHE_HOME", box.home() + ".cache"},
            {"XDG_RUNTIME_DIR", root + "/run"},
            {"DLN_REGISTRY_DIR", box.registry()},
            {"QT_QPA_PLATFORM", "offscreen"},
            {"DLN_ANSWERS", ""}};
        for (const auto& [name, value] : own) {
            env_.push_back(name + "=" + value);
        }
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            if (own.count(entry.substr(0, entry.find('='))) == 0) {
                env_.push_back(entry);
            }
        }
        stock_ = StockGame();
        installed_ = stock_;
        removed_ = stock_;
        const PackageSpec spec = KillPackage(backups);
        for (const auto& [path, content] : spec.payload) {
            if (path == "extra.txt") {
                continue;
            }
            installed_[path] = content;
            if (!backups) {
                removed_.erase(path); // removal deletes what it installed; no backup brings it back
            }
        }
        installed_["Data/Fresh"] = installed_["Data/Fresh/Folder"] = "<dir>";
        installed_["Data/Fresh/Folder/extra.txt"] = "extra";
        for (int f = 0; f < kFolders; ++f) {
            // Folders a removal leaves (it deletes files only).
            removed_["Data/Set" + std::to_string(f)] = "<dir>";
        }
        removed_["Data/Fresh"] = removed_["Data/Fresh/Folder"] = "<dir>";
    }

    // Kills kit_deploy while the mod is not installed and kit_revert while it
    // is, kills times each; the next start finishes what was left. Then one
    // whole install and removal: the game is back to its stock bytes.
    void Run(int kills) {
        LayOut(box_.game(), stock_);
        // The whole install and removal once, to know how long each takes.
        deploy_time_ = Timed("kit_deploy", Install());
        Expect(State() == "installed", "full install");
        revert_time_ = Timed("kit_revert", Removal());
        Expect(State() == "removed", "full removal");
        startup_time_ = Timed("kit_deploy", "prm_none");
        while ((kills_deploy < kills || kills_revert < kills) && failures_.empty()) {
            const bool installed = State() == "installed";
            if (!installed) {
                ResetToStock();
            }
            if (installed && kills_revert < kills) {
                KillAndRecover("kit_revert", Removal(), revert_time_);
            } else if (installed) {
                Timed("kit_revert", Removal());
            } else if (kills_deploy < kills) {
                KillAndRecover("kit_deploy", Install(), deploy_time_);
            } else {
                Timed("kit_deploy", Install());
            }
        }
        if (State() != "installed") {
            ResetToStock();
            Timed("kit_deploy", Install());
        }
        Expect(State() == "installed", "the last install");
        Timed("kit_revert", Removal());
        Expect(State() == "removed", "the last removal");
        if (backups_) {
            Expect(Snapshot(box_.game()) == removed_, "stock bytes lost");
        }
    }

    std::vector<std::string> failures_;
    int kills_deploy = 0, kills_revert = 0, undone = 0, completed = 0;

private:
    void Expect(bool ok, const std::string& what) {
        if (!ok) {
            failures_.push_back("lane " + std::to_string(index_) +
                                (backups_ ? " (backups on): " : " (backups off): ") + what);
        }
    }

    std::string Install() {
        WriteFile(box_.manager() + "cashe/prm_kill.mip",
                  "[Params]\r\nfilename=" + package_ + "\r\nsilent=1\r\n");
        return "prm_kill";
    }
    std::string Removal() {
        WriteFile(box_.manager() + "cashe/prm_kill.mup",
                  "[Params]\r\nfilename=" + box_.manager() +
                      "installed/configs/KillMod.uncnf\r\nsilent=1\r\n");
        return "prm_kill";
    }

    void ResetToStock() {
        // With backups off a removal cannot bring overwritten files back: the
        // player's game is whole again before the next round.
        if (State() == "removed" && Snapshot(box_.game()) != stock_) {
            LayOut(box_.game(), stock_);
        }
    }

    // "installed", "removed" or what is wrong.
    std::string State() {
        const Tree game = Snapshot(box_.game());
        const bool recorded = Exists(box_.manager() + "installed/configs/KillMod.uncnf");
        std::string problems;
        if (!Temporaries(box_.game()).empty() ||
            !Temporaries(box_.manager() + "installed").empty() ||
            !Temporaries(box_.manager() + "backups").empty()) {
            problems += " temporary files left;";
        }
        if (Exists(box_.manager() + "installed/journal")) {
            problems += " journal left;";
        }
        const bool before = game == stock_ || game == removed_;
        if (recorded && game == installed_ && problems.empty()) {
            return "installed";
        }
        if (!recorded && before && problems.empty() &&
            !Exists(box_.manager() + "installed/uninstalls/uninstall_KillMod.mmst") &&
            !Exists(box_.manager() + "backups/KillMod")) {
            return "removed";
        }
        // Name what is mixed.
        int stock_files = 0, mod_files = 0, other = 0;
        for (const auto& [path, content] : installed_) {
            auto it = game.find(path);
            if (it == game.end() || content == "<dir>") {
                continue;
            }
            if (it->second == content) {
                ++mod_files;
            } else if (stock_.count(path) != 0 && stock_.at(path) == it->second) {
                ++stock_files;
            } else {
                ++other;
            }
        }
        return "mixed: record " + std::string(recorded ? "present" : "absent") + ", " +
               std::to_string(mod_files) + " mod files, " + std::to_string(stock_files) +
               " stock files, " + std::to_string(other) + " other;" + problems;
    }

    pid_t Spawn(const std::string& program, const std::string& request,
                const std::string& err_file) {
        std::vector<char*> envp;
        for (auto& e : env_) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        const std::string path = box_.manager() + program;
        std::vector<char*> argv = {const_cast<char*>(path.c_str()),
                                   const_cast<char*>(request.c_str()), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Runs the program to its end; answers how long it took (ms).
    double Timed(const std::string& program, const std::string& request) {
        const auto start = Clock::now();
        pid_t pid = Spawn(program, request, box_.root() + "/err.txt");
        int status = 0;
        while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    void KillAndRecover(const std::string& program, const std::string& request, double full) {
        // Moments spread over the work after the two waiting ticks: from just
        // before the ticks end to just after a whole run would have ended.
        const double from = startup_time_ + 1900.0;
        const double to = std::max(from + 50.0, full);
        const double at = std::uniform_real_distribution<double>(from, to)(rng_);
        pid_t pid = Spawn(program, request, box_.root() + "/err.txt");
        if (pid <= 0) {
            Expect(false, "cannot start " + program);
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(at * 1000)));
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        (program == "kit_deploy" ? kills_deploy : kills_revert)++;
        const std::string what = program + " killed at " + std::to_string(static_cast<int>(at)) +
                                 " ms (kill " + std::to_string(kills_deploy + kills_revert) + "): ";
        // The last recovery already told the player: this start had nothing to tell.
        Expect(Told(ReadFile(box_.root() + "/err.txt")) == 0, what + "told again");
        // The next start (an installer whose request is gone) finishes what
        // was left, tells the player at most once, and ends.
        Timed("kit_deploy", "prm_none");
        Expect(Told(ReadFile(box_.root() + "/err.txt")) <= 1, what + "told more than once");
        const bool before = program == "kit_deploy";
        const std::string state = State();
        Expect(state == "installed" || state == "removed", what + state);
        if ((state == "removed") == before) {
            ++undone;
        } else {
            ++completed;
        }
    }

    int Told(const std::string& err) const {
        int told = 0;
        for (const auto& text : told_) {
            for (auto at = err.find(text); at != std::string::npos; at = err.find(text, at + 1)) {
                ++told;
            }
        }
        return told;
    }

    Sandbox& box_;
    int index_;
    bool backups_;
    std::string package_;
    std::vector<std::string> told_;
    std::mt19937 rng_;
    std::vector<std::string> env_;
    Tree stock_, installed_, removed_;
    double deploy_time_ = 0, revert_time_ = 0, startup_time_ = 0;
};

TEST(KillTest, KilledInstallsAndRemovalsAreFinishedAndNoStockByteIsLost) {
    // The programs spend most of a run waiting (two ticks of a second): many
    // lanes side by side keep the whole test short.
    constexpr int kLanes = 10;
    constexpr int kKills = 5; // of each program in each lane: 50 of each in all
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Destroyed in reverse order, so each puts back the environment it found.
    Sandbox boxes[kLanes];
    std::vector<std::unique_ptr<Lane>> lanes;
    std::string packages[2];
    for (int i = 0; i < kLanes; ++i) {
        boxes[i].InstallPrograms({"kit_deploy", "kit_revert"});
        const bool backups = i % 2 == 0;
        if (packages[backups ? 1 : 0].empty()) {
            fs::create_directories(boxes[0].root() + "/pkg" + (backups ? "1" : "0"));
            packages[backups ? 1 : 0] = BuildPackage(
                boxes[0].root() + "/pkg" + (backups ? "1" : "0"), KillPackage(backups));
        }
    }
    std::vector<std::string> told;
    for (int id : {85, 86, 87}) {
        const std::string text = id == 85   ? GetMessageString(85)
                                 : id == 86 ? GetMessageString(86)
                                            : GetMessageString(87);
        told.push_back(Format(text, {"Kill Mod"}));
    }
    for (int i = 0; i < kLanes; ++i) {
        lanes.push_back(
            std::make_unique<Lane>(boxes[i], i, i % 2 == 0, packages[i % 2 == 0], told));
    }
    std::vector<std::thread> threads;
    for (auto& lane : lanes) {
        threads.emplace_back([&lane] { lane->Run(kKills); });
    }
    for (auto& t : threads) {
        t.join();
    }
    int deploy = 0, revert = 0, undone = 0, completed = 0;
    for (auto& lane : lanes) {
        for (const auto& f : lane->failures_) {
            ADD_FAILURE() << f;
        }
        deploy += lane->kills_deploy;
        revert += lane->kills_revert;
        undone += lane->undone;
        completed += lane->completed;
    }
    EXPECT_EQ(deploy, kLanes * kKills);
    EXPECT_EQ(revert, kLanes * kKills);
    std::cout << "kills: kit_deploy " << deploy << ", kit_revert " << revert << "; undone "
              << undone << ", found complete " << completed << "\n";
}

TEST(OperationLockTest, OneInstallOrRemovalAtATime) {
    Sandbox box;
    box.InstallPrograms({"kit_deploy", "kit_revert"});
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("DLN_ANSWERS", "", 1);
    PackageSpec spec;
    spec.script = "begin tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + 'a.txt'); end.";
    spec.payload = {{"a.txt", "mod a"}};
    const std::string install = WriteRequest(box, BuildPackage(box.root(), spec), true, "prm_i");
    const std::string record = WriteRecord(box, ModSpec{});
    WriteFile(box.manager() + "installed/uninstalls/uninstall_TestMod.mmst",
              Crlf({"unit uninstall_TestMod;", "begin", "end."}));
    const std::string removal = WriteRemovalRequest(box, record, true, "prm_u");
    {
        auto lock = platform::InstanceLock::try_acquire(modscript::kOperationLockId);
        ASSERT_NE(lock, nullptr);
        for (const auto& [program, request] : std::vector<std::pair<std::string, std::string>>{
                 {"kit_deploy", install}, {"kit_revert", removal}}) {
            SCOPED_TRACE(program);
            RunResult r = RunProgram(box.manager() + program, {request});
            EXPECT_EQ(r.err, AnswerLine(GetMessageString(56), "ok"));
        }
        // Nothing changed; the requests wait for their turn.
        EXPECT_FALSE(Exists(box.game() + "a.txt"));
        EXPECT_TRUE(Exists(record));
        EXPECT_TRUE(Exists(box.manager() + "cashe/prm_i.mip"));
        EXPECT_TRUE(Exists(box.manager() + "cashe/prm_u.mup"));
    }
    RunResult r = RunProgram(box.manager() + "kit_revert", {removal});
    EXPECT_FALSE(Exists(record)) << r.err;
    ::unsetenv("DLN_ANSWERS");
}

} // namespace
} // namespace dln::test
