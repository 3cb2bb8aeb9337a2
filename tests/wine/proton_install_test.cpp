// End to end: the real kit_deploy and kit_revert find the game only through a
// fake Proton prefix in a second Steam library, or only through the folder the
// player chose (the first-run question's function), and work there.

#include "common/environment.h"
#include "common/game_location.h"
#include "common/language.h"
#include "format/format.h"
#include "installer/package_fixture.h"
#include "uninstaller/uninstall_fixture.h"
#include "wine/fake_prefix.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh Sandbox as a member, in which only the manager's folder is known. The
// game must therefore be found through a prefix or a remembered folder, never through the store.
class GameElsewhere : public ::testing::Test {
protected:
    // The order matters: dln_hub is copied from the installed kit_deploy, so InstallPrograms must
    // run first. With default options, copy_file throws if dln_hub already exists.
    void SetUp() override {
        box.InstallPrograms({"kit_deploy", "kit_revert"});
        // The manager's build comes from its version record: kit_deploy's serves.
        fs::copy_file(M() + "kit_deploy", M() + "dln_hub");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Our store names the manager folder and nothing of the game.
        box.SetMachineValues({{"Software\\QOX\\soft\\dln_skinmanager", {{"dir", M()}}}});
    }
    // Clears DLN_ANSWERS from this process's environment so that programs started by a later test
    // don't inherit scripted answers.
    void TearDown() override { ::unsetenv("DLN_ANSWERS"); }

    // A non-zero exit is recorded with the program's stderr, but the test goes on, and the result
    // is still returned so callers can search r.err.
    RunResult Start(const std::string& program, const std::string& request, const char* answers) {
        RunResult r = RunAnswered(answers, M() + program, {request});
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    // Callers append names directly, as in M() + "kit_deploy", so the folder ends with a
    // separator.
    std::string M() const { return box.manager(); }

    Sandbox box;
};

TEST_F(GameElsewhere, SampleModInstallsIntoAProtonPrefixAndEveryByteComesBack) {
    const std::string steam = box.home() + ".local/share/Steam";
    const std::string library = box.root() + "/mnt/games/SteamLibrary";
    fs::create_directories(steam + "/steamapps/compatdata");
    WriteLibraryFolders(steam, {library});
    fs::create_directories(box.home() + ".steam");
    // The relative target resolves from ~/.steam to ~/.local/share/Steam, so both routes reach the
    // same Steam folder.
    fs::create_symlink("../.local/share/Steam", box.home() + ".steam/steam");
    FakePrefix prefix(ProtonPrefixFolder(library, "1604030"));
    const std::string game = prefix.drive_c() + "Games/Dustline/";
    prefix.InstallGame(game, "C:\\Games\\Dustline\\", true);
    WriteFile(game + "data/trucks/truck01.dds", "original texture");
    WriteFile(game + "data/trucks.ini", "[Trucks]\r\nStock=truck01.dds\r\n");
    fs::create_directories(prefix.documents() + "My Games/Dustline");
    const Tree before_prefix = Snapshot(prefix.folder());
    const Tree before_manager = Snapshot(M());

    const std::string package = box.root() + "/heavy.dlnmi";
    // ASSERT stops the test here, because without a package nothing below means anything.
    RunResult pack = RunProgram(BinDir() + "/kit_pack",
                                {"--out", package, "--id", "HeavyTruck", "--name", "Heavy Truck",
                                 "--version", "1.0", SourceDir() + "/examples/heavy_truck"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    RunResult r = Start("kit_deploy", WriteRequest(box, package, false), "ok,yes,ok");
    EXPECT_NE(r.err.find("Install the louder horn as well? -> yes"), std::string::npos) << r.err;
    const std::string source = SourceDir() + "/examples/heavy_truck/files/Data/Trucks/";
    EXPECT_EQ(ReadFile(game + "data/trucks/truck01.dds"), ReadFile(source + "truck01.dds"));
    EXPECT_EQ(ReadFile(game + "data/trucks/horn.wav"), ReadFile(source + "horn.wav"));
    EXPECT_EQ(ReadFile(game + "data/trucks.ini"),
              "[Trucks]\r\nStock=truck01.dds\r\nHeavyTruck=truck01.dds\r\n");
    const std::string record = M() + "installed/configs/HeavyTruck.uncnf";
    ASSERT_TRUE(Exists(record));
    // The recorded deletion path is the Linux game folder followed by a Windows-style tail,
    // "Data\Trucks\horn.wav".
    EXPECT_NE(ReadFile(M() + "installed/uninstalls/uninstall_HeavyTruck.mmst")
                  .find("tDeleteFile ('" + game + "Data\\Trucks\\horn.wav');"),
              std::string::npos);
    // The prefix's own files were read, never written.
    EXPECT_EQ(ReadFile(prefix.folder() + "system.reg"), before_prefix.at("system.reg"));
    // Only system.reg was read; no user.reg exists before or after.
    EXPECT_FALSE(Exists(prefix.folder() + "user.reg"));

    r = Start("kit_revert", WriteRemovalRequest(box, record, false), "yes");
    // The last line of stderr must be message 12, filled with the mod's name and answered "ok".
    EXPECT_TRUE(r.err.ends_with(AnswerLine(Format(GetMessageString(12), {"Heavy Truck"}), "ok")))
        << r.err;
    EXPECT_EQ(Snapshot(prefix.folder()), before_prefix);
    EXPECT_EQ(Snapshot(M()), before_manager);
}

TEST_F(GameElsewhere, TheChosenFolderIsWhereTheInstallerWorks) {
    // A game in ~/.wine as well: the player's choice is asked first.
    FakePrefix wine(box.home() + ".wine", "player");
    wine.InstallGame(wine.drive_c() + "Dustline/", "C:\\Dustline", true);
    const Tree wine_before = Snapshot(wine.folder());
    const std::string chosen = box.root() + "/Games/Dustline Gold";
    fs::create_directories(chosen + "/Bin");
    fs::create_directories(chosen + "/data");
    fs::copy_file(BinDir() + "/kit_relay", chosen + "/Bin/DLN.EXE");

    GameFolderCheck check = RememberGameFolder(chosen);
    // The remembered folder gains a trailing "/".
    EXPECT_EQ(check.folder, chosen + "/");
    EXPECT_EQ(check.version, "1.4.50.140");
    EXPECT_NE(
        ReadFile(box.registry() + "system.reg").find("\"InstallLocation\"=\"" + chosen + "/\""),
        std::string::npos)
        << "plain text the player may edit";
    // After remembering, GetDLNPath returns the chosen folder.
    EXPECT_EQ(GetDLNPath(), chosen + "/");

    PackageSpec spec;
    spec.script = "begin\n  tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + 'Data\\a.txt');\nend.\n";
    spec.payload = {{"a.txt", "mod a"}};
    RunResult r = Start("kit_deploy", WriteRequest(box, BuildPackage(box.root(), spec), true), "");
    EXPECT_EQ(ReadFile(chosen + "/data/a.txt"), "mod a") << r.err;
    EXPECT_EQ(Snapshot(wine.folder()), wine_before);
}

} // namespace
} // namespace dln::test
