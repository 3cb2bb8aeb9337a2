// The player's own choice of game folder: checked, then written into our
// store where every program looks first.

#include "common/game_location.h"
#include "platform/registry.h"
#include "wine/fake_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

class ChosenGameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // ls_18 formats the missing path into the error text; when no path is given, ls_21 fills
        // it, which gives "Not found: the game folder".
        WriteFile(box.manager() + "languages/russian.lng",
                  "[messages]\nls_18=Not found: %s\nls_21=the game folder\n");
        // The store holds only the manager folder, so no game is remembered before a test chooses
        // one.
        box.SetMachineValues({{"Software\\QOX\\soft\\dln_skinmanager", {{"dir", box.manager()}}}});
    }
    std::string Root() const { return box.root(); }

    Sandbox box;
};

TEST_F(ChosenGameFolder, ChecksForTheGameProgramAndReadsItsVersion) {
    const std::string game = Root() + "/Games/Dustline";
    fs::create_directories(game + "/BIN");
    fs::copy_file(BinDir() + "/kit_relay", game + "/BIN/Dln.Exe");
    // A dln.exe with no version to read: accepted, with an empty version.
    WriteFile(Root() + "/plain/bin/dln.exe", "no version in here");
    // Here dln.exe is a folder, which does not count as the game program.
    fs::create_directories(Root() + "/odd/bin/dln.exe");
    fs::create_directories(Root() + "/empty");
    // A plain file given as the game folder counts as NoFolder, like a path that does not exist.
    WriteFile(Root() + "/a file", "x");
    // A found folder comes back with one trailing '/' and the spelling on disk, so games/DUSTLINE/
    // gives Games/Dustline/. The error names the program path when the folder exists, and the
    // folder itself when it does not.
    struct Case {
        std::string path;
        GameFolderProblem problem;
        std::string folder;
        std::string version;
        std::string error;
    } cases[] = {
        {game, GameFolderProblem::None, game + "/", "1.4.50.140", ""},
        {Root() + "/games/DUSTLINE/", GameFolderProblem::None, game + "/", "1.4.50.140", ""},
        {Root() + "/plain", GameFolderProblem::None, Root() + "/plain/", "", ""},
        {Root() + "/odd", GameFolderProblem::NoGameProgram, Root() + "/odd/", "",
         "Not found: " + Root() + "/odd/bin/dln.exe"},
        {Root() + "/empty", GameFolderProblem::NoGameProgram, Root() + "/empty/", "",
         "Not found: " + Root() + "/empty/bin/dln.exe"},
        {Root() + "/gone", GameFolderProblem::NoFolder, "", "", "Not found: " + Root() + "/gone"},
        {Root() + "/a file", GameFolderProblem::NoFolder, "", "",
         "Not found: " + Root() + "/a file"},
        {"", GameFolderProblem::NoFolder, "", "", "Not found: the game folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        GameFolderCheck check = ValidateGameFolder(c.path);
        // ok must hold exactly when the problem is None.
        EXPECT_EQ(check.ok, c.problem == GameFolderProblem::None);
        EXPECT_EQ(check.problem, c.problem);
        EXPECT_EQ(check.folder, c.folder);
        EXPECT_EQ(check.version, c.version);
        EXPECT_EQ(check.error, c.error);
    }
    // A relative name is taken from the current folder and remembered whole.
    const fs::path here = fs::current_path();
    // The current folder is changed only around this one call and then restored, so later code
    // sees the old one.
    fs::current_path(Root() + "/Games");
    GameFolderCheck relative = ValidateGameFolder("Dustline");
    fs::current_path(here);
    // "Dustline" taken from Games gives the absolute game folder.
    EXPECT_EQ(relative.folder, game + "/");
}

TEST_F(ChosenGameFolder, RememberedInOurStoreAndFoundFirst) {
    // A game in a prefix, found until the player chooses another.
    FakePrefix wine(box.home() + ".wine", "player");
    // A ~/.wine prefix with the game on drive C: in the 32-bit view; it is found through the
    // prefix while nothing is chosen.
    wine.InstallGame(wine.drive_c() + "Dustline/", "C:\\Dustline", true);
    EXPECT_EQ(LocateGame().prefix, wine.folder());

    // A copy of the store file, to show that a refused folder changes none of it.
    const std::string store = ReadFile(box.registry() + "system.reg");
    EXPECT_THROW(RememberGameFolder(Root() + "/nothing"), GameFolderError);
    EXPECT_EQ(ReadFile(box.registry() + "system.reg"), store) << "a refused folder writes nothing";
    // Called again to read the error text, since EXPECT_THROW only checked the type.
    try {
        RememberGameFolder(Root() + "/nothing");
    } catch (const GameFolderError& error) {
        EXPECT_EQ(std::string(error.what()), "Not found: " + Root() + "/nothing");
    }

    const std::string chosen = Root() + "/My Games/Dustline";
    WriteFile(chosen + "/bin/dln.exe", "MZ");
    // The chosen path has a space and no trailing '/'; it is stored with one.
    GameFolderCheck check = RememberGameFolder(chosen);
    EXPECT_TRUE(check.ok);
    platform::RegistryStore registry;
    // The choice lands in the setup key's InstallLocation under LocalMachine, the same value
    // Add(Source::Store) in game_lookup_test writes.
    EXPECT_EQ(registry.read_string(platform::RootKey::LocalMachine,
                                   "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                   "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1",
                                   "InstallLocation"),
              chosen + "/");
    EXPECT_EQ(registry.read_string(platform::RootKey::LocalMachine,
                                   "Software\\QOX\\soft\\dln_skinmanager", "dir"),
              box.manager())
        << "the rest of the store stays";
    // LocateGame now prefers the stored choice over the Wine prefix, and a store hit has no
    // prefix.
    GameLocation game = LocateGame();
    EXPECT_TRUE(game.found);
    EXPECT_EQ(game.folder, chosen + "/");
    EXPECT_EQ(game.prefix, "");

    // Remembering again replaces the choice.
    const std::string other = Root() + "/Other";
    WriteFile(other + "/bin/dln.exe", "MZ");
    // Remembering replaces the earlier choice instead of adding a second one.
    RememberGameFolder(other);
    EXPECT_EQ(LocateGame().folder, other + "/");
}

} // namespace
} // namespace dln::test
