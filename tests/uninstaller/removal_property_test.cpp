// Install then remove many generated packages with the real programs: random
// game trees, overwrites, backups on and off, copy flags mixed. After removal
// the game folder is what the copy rules predict (with a backup, the original
// bytes; a file the mod added and registered, gone) and the manager folder
// holds nothing of the mod.

#include "common/language.h"
#include "format/format.h"
#include "installer/package_fixture.h"
#include "uninstaller/uninstall_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

enum Flag : unsigned { Overwrite = 1, DeleteAfterInstall = 2, DontBackUp = 4, DontRegister = 8 };

struct Copy {
    std::string payload; // name under files/
    std::string target;  // relative to the game folder, '/' separated
    std::string content;
    unsigned flags = 0;
    bool plain = false; // tCopyFile instead of tCopyFileEx
};

std::string Quoted(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out;
}

std::string FlagSet(unsigned flags) {
    std::string out;
    const char* names[] = {"pcfOverwrite", "pcfDeleteAfterInstall", "pcfDontBackUp",
                           "pcfDontRegister"};
    for (int bit = 0; bit < 4; ++bit) {
        if (flags & (1u << bit)) {
            out += (out.empty() ? "" : ", ") + std::string(names[bit]);
        }
    }
    return "[" + out + "]";
}

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    bool Chance(int percent) { return Below(100) < percent; }

    std::string Bytes() {
        std::string out(static_cast<std::size_t>(Below(64)), '\0');
        for (char& c : out) {
            c = static_cast<char>(Below(256));
        }
        return out;
    }
    std::string Name() {
        static const char* parts[] = {"truck", "Trailer", "skin", "it's", "a b", "x", "Data"};
        return std::string(parts[Below(7)]) + std::to_string(Below(100)) +
               (Chance(50) ? ".dds" : ".txt");
    }

private:
    std::mt19937 rng_;
};

class RemovalPropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({"kit_deploy", "kit_revert"});
        fs::copy_file(box.manager() + "kit_deploy", box.manager() + "dln_hub");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    void TearDown() override { ::unsetenv("DLN_ANSWERS"); }

    RunResult Start(const std::string& program, const std::string& request, const char* answers) {
        RunResult r = RunAnswered(answers, box.manager() + program, {request});
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }

    Sandbox box;
};

TEST_F(RemovalPropertyTest, RemovalUndoesWhatTheCopyRulesSay) {
    const std::string G = box.game();
    const std::string M = box.manager();
    const Tree manager_before = Snapshot(M);
    for (unsigned seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Generator gen(seed);
        fs::remove_all(G);
        const std::vector<std::string> folders = {"", "Data/", "Data/Trucks/", "bin/"};
        for (const auto& f : folders) {
            fs::create_directories(G + f);
        }
        std::vector<std::string> existing;
        for (int i = 0, n = 1 + gen.Below(6); i < n; ++i) {
            std::string path = folders[gen.Below(4)] + gen.Name();
            WriteFile(G + path, gen.Bytes());
            existing.push_back(path);
        }
        const Tree before = Snapshot(G);

        const bool backups = gen.Chance(60);
        std::vector<Copy> copies;
        std::set<std::string> targets;
        for (int i = 0, n = 1 + gen.Below(6); i < n; ++i) {
            Copy c;
            c.payload = "p" + std::to_string(i) + ".bin";
            c.target = gen.Chance(50) ? existing[gen.Below(static_cast<int>(existing.size()))]
                                      : folders[gen.Below(4)] + gen.Name();
            // One copy per target: repeated backups of one file are another matter.
            if (!targets.insert(c.target).second) {
                continue;
            }
            c.content = gen.Bytes() + "mod " + std::to_string(i);
            c.plain = gen.Chance(20);
            if (!c.plain) {
                c.flags = gen.Chance(70) ? unsigned{Overwrite} : 0u;
                for (unsigned flag : {DeleteAfterInstall, DontBackUp, DontRegister}) {
                    if (gen.Chance(15)) {
                        c.flags |= flag;
                    }
                }
            }
            copies.push_back(c);
        }

        PackageSpec spec;
        spec.id = "Prop" + std::to_string(seed);
        spec.script = "program Generated;\nvar G, E: string;\nbegin\n  SetDoBackup(" +
                      std::string(backups ? "True" : "False") +
                      ");\n  G := GetDLNPath;\n  E := GetExtrPath;\n";
        Tree expected = before;
        for (const Copy& c : copies) {
            // Scripts are written for a case-blind file system: a game file may
            // be named in any case, and comes back under its own name.
            const bool existed = before.count(c.target) != 0;
            // (Not for a temporary copy: the installer deletes it before removal,
            // so no name is left to restore the original under.)
            const bool shout = existed && (c.flags & DeleteAfterInstall) == 0 && gen.Chance(30);
            std::string windows = c.target;
            for (char& ch : windows) {
                ch = ch == '/' ? '\\' : ch;
                if (shout && ch >= 'a' && ch <= 'z') {
                    ch = static_cast<char>(ch - 'a' + 'A');
                }
            }
            const std::string from = "E + '" + c.payload + "'";
            const std::string to = "G + '" + Quoted(windows) + "'";
            spec.script +=
                c.plain ? "  tCopyFile(" + from + ", " + to + ");\n"
                        : "  tCopyFileEx(" + from + ", " + to + ", " + FlagSet(c.flags) + ");\n";
            spec.payload[c.payload] = c.content;

            // Unattended, the overwrite question takes its default: Yes.
            const bool backed_up = existed && backups && (c.flags & DontBackUp) == 0;
            const bool temporary = (c.flags & DeleteAfterInstall) != 0;
            const bool registered = !temporary && (c.flags & DontRegister) == 0;
            if (backed_up) {
                continue; // put back with its original bytes
            }
            if (temporary || registered) {
                expected.erase(c.target);
            } else {
                expected[c.target] = c.content; // stays installed
            }
        }
        spec.script += "end.\n";
        SCOPED_TRACE(spec.script);

        const bool silent = gen.Chance(50);
        RunResult r =
            Start("kit_deploy", WriteRequest(box, BuildPackage(box.root(), spec), true), "");
        const std::string record = M + "installed/configs/" + spec.id + ".uncnf";
        ASSERT_TRUE(Exists(record)) << r.err;

        r = Start("kit_revert", WriteRemovalRequest(box, record, silent), "yes,no");
        const std::string removed = AnswerLine(Format(GetMessageString(12), {"Test Mod"}), "ok");
        const std::string asked =
            AnswerLine(Format(GetMessageString(10), {"Test Mod", 2, 5, "Tester"}), "yes");
        EXPECT_EQ(r.err, silent ? "" : asked + removed);
        EXPECT_EQ(Snapshot(G), expected);
        EXPECT_EQ(Snapshot(M), manager_before);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

} // namespace
} // namespace dln::test
