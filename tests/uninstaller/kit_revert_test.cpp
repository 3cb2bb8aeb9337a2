// End to end: the real kit_deploy installs, the real kit_revert removes,
// from an installed manager folder, started through request files and
// through the shell bridge, answered through DLN_ANSWERS.

#include "common/language.h"
#include "format/format.h"
#include "installer/package_fixture.h"
#include "uninstaller/uninstall_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

const std::string kBreak = "\r\n";

class KitRevertTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({"kit_deploy", "kit_revert", "kit_relay"});
        // The manager's build comes from its version record: kit_deploy's serves.
        fs::copy_file(M() + "kit_deploy", M() + "dln_hub");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        fs::create_directories(G() + "Data/Trucks");
        WriteFile(G() + "Data/Trucks/truck01.dds", std::string("original\0truck\r\n", 16));
        WriteFile(G() + "Data/config.ini", "[Game]\r\nTruck=truck01.dds\r\n");
        WriteFile(G() + "readme.txt", "game readme");
        game = Snapshot(G());
        manager = Snapshot(M());
    }
    void TearDown() override { ::unsetenv("DLN_ANSWERS"); }

    RunResult Start(const std::string& program, const std::vector<std::string>& args,
                    const char* answers) {
        RunResult r = RunAnswered(answers, M() + program, args);
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    // Installs the package silently through a request file.
    void Install(const PackageSpec& spec) {
        RunResult r =
            Start("kit_deploy", {WriteRequest(box, BuildPackage(box.root(), spec), true)}, "");
        ASSERT_TRUE(Exists(Record())) << r.err;
    }
    RunResult Revert(bool silent, const char* answers) {
        return Start("kit_revert", {WriteRemovalRequest(box, Record(), silent)}, answers);
    }
    void ExpectRemovedCompletely() {
        EXPECT_EQ(Snapshot(G()), game);
        EXPECT_EQ(Snapshot(M()), manager);
    }
    void ExpectStillInstalled() {
        EXPECT_TRUE(Exists(Record()));
        EXPECT_TRUE(Exists(M() + "installed/uninstalls/uninstall_TestMod.mmst"));
    }
    std::string M() const { return box.manager(); }
    std::string G() const { return box.game(); }
    std::string Record() const { return M() + "installed/configs/TestMod.uncnf"; }
    std::string Asked() const {
        return AnswerLine(Format(GetMessageString(10), {"Test Mod", 2, 5, "Tester"}), "yes");
    }
    std::string Removed() const {
        return AnswerLine(Format(GetMessageString(12), {"Test Mod"}), "ok");
    }
    std::string Failed(int reason) const {
        return AnswerLine(
            Format(GetMessageString(4), {"Test Mod", kBreak, kBreak, GetMessageString(reason)}),
            "ok");
    }

    Sandbox box;
    Tree game, manager;
};

// With backups on: one added file, one overwritten with pcfOverwrite, one
// after the overwrite question, one added in a new folder of the mod's.
PackageSpec Sample(const std::string& extra_after = {}) {
    PackageSpec spec;
    spec.script = "program Install;\nvar G, E: string;\nbegin\n  SetDoBackup(True);\n"
                  "  G := GetDLNPath;\n  E := GetExtrPath;\n"
                  "  tCopyFile(E + 'a.txt', G + 'Data\\a.txt');\n"
                  "  tCopyFileEx(E + 'truck.dds', G + 'DATA\\trucks\\TRUCK01.dds', "
                  "[pcfOverwrite]);\n"
                  "  tCopyFile(E + 'config.ini', G + 'Data\\config.ini');\n" +
                  extra_after + "end.\n";
    spec.payload = {{"a.txt", "mod a"}, {"truck.dds", "mod truck"}, {"config.ini", "[Mod]"}};
    return spec;
}

TEST_F(KitRevertTest, RequestFileRemovalPutsEveryByteBack) {
    Install(Sample());
    EXPECT_EQ(ReadFile(G() + "Data/Trucks/truck01.dds"), "mod truck");
    EXPECT_EQ(ReadFile(G() + "Data/config.ini"), "[Mod]");
    RunResult r = Revert(false, "yes");
    EXPECT_EQ(r.err, Asked() + Removed());
    ExpectRemovedCompletely();
}

TEST_F(KitRevertTest, ShellBridgeInstallsAndRemoves) {
    const std::string package = BuildPackage(box.root(), Sample());
    // kit_relay starts the program without waiting; its output pipe stays
    // open until the started program ends.
    RunResult r = Start("kit_relay", {"/i", package}, "ok,yes,ok");
    ASSERT_TRUE(Exists(Record())) << r.err;
    // A copy of the record opened from elsewhere still removes the mod by its ModID.
    const std::string copy = box.root() + "/Test Mod.uncnf";
    fs::copy_file(Record(), copy);
    r = Start("kit_relay", {"/u", copy}, "yes");
    EXPECT_EQ(r.err, Asked() + Removed());
    EXPECT_TRUE(Exists(copy));
    fs::remove(copy);
    ExpectRemovedCompletely();
}

TEST_F(KitRevertTest, SilentRemovalShowsNothing) {
    Install(Sample());
    RunResult r = Revert(true, "");
    EXPECT_EQ(r.err, "");
    ExpectRemovedCompletely();
}

// What the install script adds to its uninstall script decides how removal ends.
TEST_F(KitRevertTest, RefusalsAndFailures) {
    struct Case {
        const char* what;
        std::string before_code; // through AddUnInstallCodeBefore
        std::string after_code;  // through AddUnInstallCodeAfter
        const char* answers;
        bool drop_restore_file;
        std::string expected_err;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"No to the question", "", "", "no", false,
         AnswerLine(Format(GetMessageString(10), {"Test Mod", 2, 5, "Tester"}), "no"), false},
        {"BrakeInstall", "BrakeInstall;", "", "yes", false,
         Asked() + AnswerLine(GetMessageString(14), "ok"), false},
        // The installer records no such script; an older build's record may have one.
        {"compile failure", "", "", "yes", false, Asked() + Failed(5), false},
        {"missing restore file", "", "", "yes", true, Asked() + Failed(5), false},
        // Failed after the files were put back: all of it is undone, and only
        // the failure shows.
        {"run-time error", "", "tCreateDir('''');", "yes", false, Asked() + Failed(6), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string extra;
        if (!c.before_code.empty()) {
            extra += "  AddUnInstallCodeBefore('" + c.before_code + "');\n";
        }
        if (!c.after_code.empty()) {
            extra += "  AddUnInstallCodeAfter('" + c.after_code + "');\n";
        }
        Install(Sample(extra));
        if (c.drop_restore_file) {
            fs::remove(M() + "installed/rbackups/rb_TestMod.mmst");
        }
        if (std::string(c.what) == "compile failure") {
            const std::string script = M() + "installed/uninstalls/uninstall_TestMod.mmst";
            std::string text = ReadFile(script);
            text.insert(text.rfind("end."), "SetDoBackup(True);\r\n");
            WriteFile(script, text);
        }
        const Tree installed_game = Snapshot(G());
        const Tree installed_manager = Snapshot(M());
        RunResult r = Revert(false, c.answers);
        EXPECT_EQ(BoxLines(r.err), c.expected_err) << r.err;
        if (c.removed) {
            ExpectRemovedCompletely();
            continue;
        }
        EXPECT_EQ(Snapshot(G()), installed_game);
        EXPECT_EQ(Snapshot(M()), installed_manager);
        ExpectStillInstalled();
        // Clean up for the next case with an ordinary removal.
        WriteFile(M() + "installed/uninstalls/uninstall_TestMod.mmst",
                  "unit uninstall_TestMod;\r\nbegin\r\nend.\r\n");
        fs::remove(M() + "installed/rbackups/rb_TestMod.bcp");
        fs::remove_all(M() + "installed/rbackups");
        fs::create_directories(M() + "installed/rbackups");
        fs::remove_all(M() + "backups/TestMod");
        Revert(true, "");
        fs::remove_all(G());
        fs::create_directories(G());
        for (const auto& [path, content] : game) {
            if (content == "<dir>") {
                fs::create_directories(G() + path);
            } else {
                WriteFile(G() + path, content);
            }
        }
        ASSERT_EQ(Snapshot(M()), manager);
    }
}

TEST_F(KitRevertTest, MissingRecordAndRequest) {
    RunResult r = Start("kit_revert", {"prm_missing"}, "");
    EXPECT_EQ(r.err, AnswerLine(GetMessageString(58), "ok"));
    r = Revert(true, "");
    EXPECT_EQ(r.err, AnswerLine(GetMessageString(58), "ok"));
    EXPECT_TRUE(ListDir(M() + "cashe").empty()) << "the request is used up";
}

TEST_F(KitRevertTest, NotUninstallableModIsKept) {
    PackageSpec spec = Sample();
    spec.uninstallable = false;
    Install(spec);
    const Tree installed_game = Snapshot(G());
    RunResult r = Revert(false, "");
    EXPECT_EQ(r.err, AnswerLine(GetMessageString(48), "ok"));
    EXPECT_EQ(Snapshot(G()), installed_game);
    EXPECT_TRUE(Exists(Record()));
}

} // namespace
} // namespace dln::test
