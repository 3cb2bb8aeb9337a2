// End to end: three mods that change the same files, installed with the real
// kit_deploy and removed with the real kit_revert in every order. Whatever the
// order, each file holds what the latest mod still installed wrote (the game's
// own bytes once none is left), a removal warns about the later mods, and no
// later mod's file is deleted.

#include "common/language.h"
#include "format/format.h"
#include "installer/package_fixture.h"
#include "uninstaller/uninstall_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

struct Write {
    std::string file;    // as Snapshot names it, below the game folder
    std::string spelled; // as the script names it
};

struct Mod {
    std::string id;
    std::vector<Write> writes;
};

// Installed in this order. ModC skips ModB's b.txt but shares a.txt with ModA.
const std::vector<Mod> kMods = {
    {"ModA", {{"shared.txt", "shared.txt"}, {"Data/new.txt", "Data\\new.txt"}, {"a.txt", "a.txt"}}},
    {"ModB", {{"shared.txt", "SHARED.TXT"}, {"Data/new.txt", "data\\New.txt"}, {"b.txt", "b.txt"}}},
    {"ModC", {{"shared.txt", "Shared.txt"}, {"Data/new.txt", "DATA\\NEW.TXT"}, {"a.txt", "A.txt"}}},
};

std::string Content(const std::string& id, const std::string& file) {
    return id + " wrote " + file;
}

PackageSpec Package(const Mod& mod) {
    PackageSpec spec;
    spec.id = mod.id;
    spec.name = mod.id + " Name";
    spec.script = "begin\n  SetDoBackup(True);\n";
    int n = 0;
    for (const Write& w : mod.writes) {
        const std::string payload = "p" + std::to_string(n++) + ".txt";
        spec.payload[payload] = Content(mod.id, w.file);
        spec.script += "  tCopyFileEx(GetExtrPath + '" + payload + "', GetDLNPath + '" + w.spelled +
                       "', [pcfOverwrite]);\n";
    }
    spec.script += "end.\n";
    return spec;
}

class RemovalOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({"kit_deploy", "kit_revert"});
        fs::copy_file(M() + "kit_deploy", M() + "dln_hub");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        fs::create_directories(G() + "Data");
        WriteFile(G() + "shared.txt", "stock shared");
        WriteFile(G() + "a.txt", "stock a");
        WriteFile(G() + "readme.txt", "stock readme");
        stock = Snapshot(G());
        manager = Snapshot(M());
    }
    void TearDown() override { ::unsetenv("DLN_ANSWERS"); }

    RunResult Start(const std::string& program, const std::string& request, const char* answers) {
        RunResult r = RunAnswered(answers, M() + program, {request});
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    std::string Record(const std::string& id) const {
        return M() + "installed/configs/" + id + ".uncnf";
    }
    void InstallAll() {
        for (const Mod& mod : kMods) {
            RunResult r = Start(
                "kit_deploy", WriteRequest(box, BuildPackage(box.root(), Package(mod)), true), "");
            ASSERT_TRUE(Exists(Record(mod.id))) << r.err;
        }
    }
    // What the game folder holds while the mods `installed` (in install order) remain.
    Tree Expected(const std::vector<std::string>& installed) const {
        Tree tree = stock;
        for (const Mod& mod : kMods) {
            if (std::find(installed.begin(), installed.end(), mod.id) != installed.end()) {
                for (const Write& w : mod.writes) {
                    tree[w.file] = Content(mod.id, w.file);
                }
            }
        }
        return tree;
    }
    std::string M() const { return box.manager(); }
    std::string G() const { return box.game(); }

    Sandbox box;
    Tree stock, manager;
};

TEST_F(RemovalOrderTest, EveryOrderKeepsEveryStockByteAndEveryLaterModsFile) {
    InstallAll();
    ASSERT_EQ(Snapshot(G()), Expected({"ModA", "ModB", "ModC"}));
    // Every order starts from the same three installations.
    const std::string saved = box.root() + "/saved";
    for (const char* part : {"game", "manager/installed", "manager/backups"}) {
        fs::create_directories(fs::path(saved + "/" + part).parent_path());
        fs::copy(box.root() + "/" + part, saved + "/" + part, fs::copy_options::recursive);
    }

    std::vector<int> order = {0, 1, 2};
    do {
        std::string names;
        for (int i : order) {
            names += kMods[i].id + " ";
        }
        SCOPED_TRACE("removed in the order " + names);
        for (const char* part : {"game", "manager/installed", "manager/backups"}) {
            fs::remove_all(box.root() + "/" + part);
            fs::copy(saved + "/" + part, box.root() + "/" + part, fs::copy_options::recursive);
        }
        std::vector<std::string> installed = {"ModA", "ModB", "ModC"};
        for (int i : order) {
            const std::string id = kMods[i].id;
            installed.erase(std::find(installed.begin(), installed.end(), id));
            // Every mod still installed after this one shares shared.txt with it.
            std::string later;
            for (int j = i + 1; j < 3; ++j) {
                if (std::find(installed.begin(), installed.end(), kMods[j].id) != installed.end()) {
                    later += (later.empty() ? "" : ", ") + kMods[j].id + " Name";
                }
            }
            RunResult r =
                Start("kit_revert", WriteRemovalRequest(box, Record(id), false), "yes,yes,ok");
            std::string expected_err =
                AnswerLine(Format(GetMessageString(10), {id + " Name", 2, 5, "Tester"}), "yes");
            if (!later.empty()) {
                expected_err +=
                    AnswerLine(Format(GetMessageString(88), {id + " Name", later}), "yes");
            }
            expected_err += AnswerLine(Format(GetMessageString(12), {id + " Name"}), "ok");
            EXPECT_EQ(r.err, expected_err) << id;
            EXPECT_FALSE(Exists(Record(id)));
            EXPECT_FALSE(Exists(M() + "backups/" + id)) << id;
            EXPECT_EQ(Snapshot(G()), Expected(installed)) << "after removing " << id;
        }
        EXPECT_EQ(Snapshot(G()), stock);
        EXPECT_EQ(Snapshot(M()), manager);
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(RemovalOrderTest, AnsweringNoToTheWarningChangesNothing) {
    InstallAll();
    const Tree game = Snapshot(G()), files = Snapshot(M());
    RunResult r = Start("kit_revert", WriteRemovalRequest(box, Record("ModA"), false), "yes,no");
    EXPECT_NE(r.err.find(AnswerLine(
                  Format(GetMessageString(88), {"ModA Name", "ModB Name, ModC Name"}), "no")),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Snapshot(G()), game);
    EXPECT_EQ(Snapshot(M()), files);
}

// The hand-over of backups to the later mods is part of the removal: when the
// removal then fails (here a run-time error in the mod's own uninstall code),
// the later mods' records and backups are as they were, and so is the game.
TEST_F(RemovalOrderTest, ARemovalThatFailsAfterTheHandOverUndoesItToo) {
    for (const Mod& mod : kMods) {
        PackageSpec spec = Package(mod);
        if (mod.id == "ModA") {
            spec.script.insert(
                spec.script.rfind("end."),
                "  AddUnInstallCodeAfter('raise Exception.Create(''stopped'');');\n");
        }
        RunResult r =
            Start("kit_deploy", WriteRequest(box, BuildPackage(box.root(), spec), true), "");
        ASSERT_TRUE(Exists(Record(mod.id))) << r.err;
    }
    const Tree game = Snapshot(G()), files = Snapshot(M());
    RunResult r = RunAnswered("yes,yes,ok", M() + "kit_revert",
                              {WriteRemovalRequest(box, Record("ModA"), false)});
    EXPECT_NE(r.err.find(AnswerLine(
                  Format(GetMessageString(88), {"ModA Name", "ModB Name, ModC Name"}), "yes")),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find(GetMessageString(6)), std::string::npos) << r.err;
    EXPECT_EQ(Snapshot(G()), game);
    EXPECT_EQ(Snapshot(M()), files);
    EXPECT_TRUE(Exists(Record("ModA")));
}

} // namespace
} // namespace dln::test
