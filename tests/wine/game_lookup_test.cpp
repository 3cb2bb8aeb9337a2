// The game lookup on fake homes: our store, $WINEPREFIX, ~/.wine, Proton
// prefixes of native Steam (in its own library and in a second one that
// libraryfolders.vdf names) and of Flatpak Steam; the order between them,
// the two registry views, drive links, documents, the update key and
// damaged files.

#include "common/environment.h"
#include "common/game_location.h"
#include "uninstaller/uninstall_fixture.h"
#include "wine/fake_prefix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

// The manager's key in our store; each reset writes it back so that cases differ only in the game
// entries.
const char* const kManagerKeyName = "Software\\QOX\\soft\\dln_skinmanager";

// Listed in the order the cases below expect the lookup to prefer: the store first, Flatpak Steam
// last.
enum class Source {
    Store,
    WinePrefixVariable,
    DotWine,
    SteamOwnLibrary,
    SteamSecondLibrary,
    Flatpak
};

// A readable name for failure messages; "?" only for a value outside the enum.
const char* Name(Source source) {
    switch (source) {
    case Source::Store:
        return "store";
    case Source::WinePrefixVariable:
        return "$WINEPREFIX";
    case Source::DotWine:
        return "~/.wine";
    case Source::SteamOwnLibrary:
        return "Steam's own library";
    case Source::SteamSecondLibrary:
        return "Steam's second library";
    case Source::Flatpak:
        return "Flatpak Steam";
    }
    return "?";
}

// Compares by file identity, so a path reached through the ~/.steam/steam link matches the real
// one. Any error, such as a missing path or an empty string, counts as different, so
// SameFolder("", "") is false.
bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code error;
    return fs::equivalent(a, b, error);
}

// Each case lays out its sources in a sandbox home and asks the real lookup; FreshHome clears what
// the previous case made.
class GameLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the manager folder: the game is wherever the test puts it.
        box.SetMachineValues({{kManagerKeyName, {{"dir", box.manager()}}}});
        ::setenv("USER", "player", 1);
    }

    // Nothing of an earlier case's sources left.
    void FreshHome() {
        // /home, plus each folder Add makes outside the home: the $WINEPREFIX prefix, the second
        // Steam library, the store's game and the ~/.wine game reached through Z:.
        for (const char* gone : {"/home", "/prefixes", "/Games", "/StoreGame", "/wine games"}) {
            fs::remove_all(box.root() + gone);
        }
        // Made again, empty, so the home has its usual folders after the clearing.
        for (const char* sub : {".config", ".local/share", ".cache"}) {
            fs::create_directories(Home() + sub);
        }
        ::unsetenv("WINEPREFIX");
        // The store goes back to the manager key alone, which drops any setup key a store case
        // wrote.
        box.SetMachineValues({{kManagerKeyName, {{"dir", box.manager()}}}});
    }

    std::string Home() const { return box.home(); }
    std::string SteamRoot() const { return Home() + ".local/share/Steam"; }
    std::string SecondLibrary() const { return box.root() + "/Games/SteamLibrary"; }
    // Flatpak Steam keeps its folder under ~/.var/app, apart from native Steam's.
    std::string FlatpakRoot() const {
        return Home() + ".var/app/com.valvesoftware.Steam/.local/share/Steam";
    }

    // Native Steam as it is laid out: ~/.steam/steam links to the real folder,
    // whose libraryfolders.vdf names the second library.
    void NativeSteam() {
        // Both libraries get steamapps/common, and the own library's libraryfolders.vdf names the
        // second; the file is rewritten on every call.
        fs::create_directories(SteamRoot() + "/steamapps/common");
        fs::create_directories(SecondLibrary() + "/steamapps/common");
        WriteLibraryFolders(SteamRoot(), {SecondLibrary()});
        // The link is made only once per home, because create_symlink throws when the name exists,
        // and a case with both Steam libraries calls this twice.
        if (!Exists(Home() + ".steam/steam")) {
            fs::create_directories(Home() + ".steam");
            // Resolved from ~/.steam, so the link points at ~/.local/share/Steam.
            fs::create_symlink("../.local/share/Steam", Home() + ".steam/steam");
        }
    }

    // The prefix folder each source's game is set up in ("" for the store).
    std::string PrefixOf(Source source) {
        // The Steam cases also build native Steam or Flatpak's steamapps folder, so even a call
        // that only wants the path writes files.
        switch (source) {
        case Source::Store:
            return "";
        case Source::WinePrefixVariable:
            return box.root() + "/prefixes/custom/";
        case Source::DotWine:
            return Home() + ".wine/";
        case Source::SteamOwnLibrary:
            NativeSteam();
            // Each Steam source uses its own app id, so two Steam sources in one case never share
            // a prefix.
            return ProtonPrefixFolder(SteamRoot(), "1234560");
        case Source::SteamSecondLibrary:
            NativeSteam();
            return ProtonPrefixFolder(SecondLibrary(), "2345670");
        case Source::Flatpak:
            fs::create_directories(FlatpakRoot() + "/steamapps");
            return ProtonPrefixFolder(FlatpakRoot(), "3456780");
        }
        return "";
    }

    // Sets the game up in one source; answers its game folder. A stale
    // source names a folder that is not there.
    std::string Add(Source source, bool stale = false) {
        std::string prefix_folder = PrefixOf(source);
        if (source == Source::Store) {
            // The store's game sits outside any prefix; a stale store entry still writes the setup
            // key, naming a folder that was never made.
            const std::string game = box.root() + "/StoreGame/";
            if (!stale) {
                WriteFile(game + "bin/dln.exe", "MZ");
            }
            box.SetMachineValues({{kManagerKeyName, {{"dir", box.manager()}}},
                                  {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                   "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1",
                                   {{"InstallLocation", game}}}});
            return game;
        }
        if (source == Source::WinePrefixVariable) {
            ::setenv("WINEPREFIX", prefix_folder.substr(0, prefix_folder.size() - 1).c_str(), 1);
        }
        // Only ~/.wine uses player, the USER set in SetUp; the other prefixes use Proton's
        // steamuser.
        FakePrefix prefix(prefix_folder, source == Source::DotWine ? "player" : "steamuser");
        std::string game;
        if (source == Source::DotWine) {
            // Outside the prefix, reached through drive Z:, in the 64-bit view.
            game = box.root() + "/wine games/Dustline/";
            // For root /r this gives "Z:/r/wine games/Dustline/", and the replace turns it into
            // Z:\r\wine games\Dustline\, which drive Z:, linked to /, maps back to the same
            // folder.
            std::string windows = "Z:" + game;
            std::replace(windows.begin(), windows.end(), '/', '\\');
            prefix.InstallGame(game, windows, false);
        } else {
            // Inside drive_c, in the view a 32-bit setup writes to.
            game = prefix.drive_c() + "Program Files (x86)/Dustline/";
            // A Windows path without a trailing backslash, in the Wow6432Node view.
            prefix.InstallGame(game, "C:\\Program Files (x86)\\Dustline", true);
        }
        if (stale) {
            // The key was written first, so after this the registry names a folder that is gone.
            fs::remove_all(game);
        }
        // Every path returned ends with '/', the form LocateGame's folder is checked against.
        return game;
    }

    Sandbox box;
};

TEST_F(GameLookup, EachSourceAloneAndTheOrderBetweenThem) {
    // present sources get a live game and stale ones only a key; winner is the source whose game
    // LocateGame must return, or nullopt when nothing may be found.
    struct Case {
        const char* what;
        std::vector<Source> present;
        std::vector<Source> stale; // key present, folder gone
        std::optional<Source> winner;
    };
    // The full list of sources, for the case that sets up all of them.
    const std::vector<Source> all = {
        Source::Store,           Source::WinePrefixVariable, Source::DotWine,
        Source::SteamOwnLibrary, Source::SteamSecondLibrary, Source::Flatpak};
    const std::vector<Case> cases = {
        {"store alone", {Source::Store}, {}, Source::Store},
        {"$WINEPREFIX alone", {Source::WinePrefixVariable}, {}, Source::WinePrefixVariable},
        {"~/.wine alone", {Source::DotWine}, {}, Source::DotWine},
        {"Steam's own library alone", {Source::SteamOwnLibrary}, {}, Source::SteamOwnLibrary},
        {"second library alone", {Source::SteamSecondLibrary}, {}, Source::SteamSecondLibrary},
        {"Flatpak alone", {Source::Flatpak}, {}, Source::Flatpak},
        {"the store before every prefix", all, {}, Source::Store},
        {"$WINEPREFIX before ~/.wine and Steam",
         {Source::WinePrefixVariable, Source::DotWine, Source::SteamOwnLibrary, Source::Flatpak},
         {},
         Source::WinePrefixVariable},
        {"~/.wine before Steam",
         {Source::DotWine, Source::SteamSecondLibrary, Source::Flatpak},
         {},
         Source::DotWine},
        {"own library before the second one",
         {Source::SteamOwnLibrary, Source::SteamSecondLibrary},
         {},
         Source::SteamOwnLibrary},
        {"native Steam before Flatpak",
         {Source::SteamSecondLibrary, Source::Flatpak},
         {},
         Source::SteamSecondLibrary},
        {"a prefix naming a gone folder is passed over",
         {Source::Flatpak},
         {Source::WinePrefixVariable, Source::DotWine, Source::SteamSecondLibrary},
         Source::Flatpak},
        {"the store's own choice decides even when its folder is gone",
         {Source::DotWine, Source::Flatpak},
         {Source::Store},
         std::nullopt},
        {"nothing anywhere", {}, {Source::DotWine, Source::SteamOwnLibrary}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshHome();

        std::map<Source, std::string> games;
        // Stale sources are added before present ones.
        for (Source source : c.stale) {
            Add(source, true);
        }
        for (Source source : c.present) {
            games[source] = Add(source);
        }
        GameLocation game = LocateGame();
        // The message after << is only built when the check fails, so front() runs only on a
        // non-empty list.
        EXPECT_TRUE(game.problems.empty()) << game.problems.front();
        // With no winner the other lookups must find nothing either; the stale store case shows
        // that the store's own choice ends the search instead of letting live prefixes take over.
        if (!c.winner) {
            EXPECT_FALSE(game.found) << game.folder;
            EXPECT_FALSE(LookupDLNPath().found);
            continue;
        }
        ASSERT_TRUE(game.found) << Name(*c.winner);
        EXPECT_TRUE(game.folder.ends_with('/'));
        // Compared by identity, because the answer may come through the ~/.steam/steam link or
        // another link.
        EXPECT_TRUE(SameFolder(game.folder, games[*c.winner]))
            << game.folder << " instead of " << games[*c.winner];
        // For the store, PrefixOf gives "" and SameFolder("", "") is false, hence the second test
        // that an empty prefix goes with the store. PrefixOf also rewrites the Steam files here,
        // after the lookup.
        EXPECT_TRUE(SameFolder(game.prefix, PrefixOf(*c.winner)) ||
                    (game.prefix.empty() && *c.winner == Source::Store))
            << game.prefix;
        // LookupDLNPath and GetDLNPath must give the same folder LocateGame found.
        EXPECT_EQ(LookupDLNPath().path, game.folder);
        EXPECT_EQ(GetDLNPath(), game.folder);
    }
}

TEST_F(GameLookup, BothViewsAnyDriveAndTheWindowsPathsCase) {
    // A ~/.wine prefix with drive d: linked to an absolute folder whose name has a space; both
    // game folders exist on disk only in the spelling made here.
    FakePrefix prefix(Home() + ".wine", "player");
    fs::create_directories(box.root() + "/disk d/GAMES/dustline");
    prefix.LinkDrive('d', box.root() + "/disk d");
    fs::create_directories(prefix.drive_c() + "games/dustline");
    struct Case {
        const char* what;
        RegKeys keys;
        // expected is empty when nothing may be found.
        std::string expected;
    } cases[] = {
        {"32-bit view, drive C:, other case",
         {{GameInstallKey(true), {{"InstallLocation", "C:\\Games\\Dustline\\"}}}},
         prefix.drive_c() + "games/dustline/"},
        {"64-bit view, drive D: linked to an absolute folder",
         {{GameInstallKey(false), {{"InstallLocation", "d:\\games\\Dustline"}}}},
         box.root() + "/disk d/GAMES/dustline/"},
        {"the 32-bit view first",
         {{GameInstallKey(true), {{"InstallLocation", "C:\\Games\\Dustline"}}},
          {GameInstallKey(false), {{"InstallLocation", "D:\\Games\\Dustline"}}}},
         prefix.drive_c() + "games/dustline/"},
        {"a view naming nothing gives way to the other",
         {{GameInstallKey(true), {{"InstallLocation", "C:\\Gone"}}},
          {GameInstallKey(false), {{"InstallLocation", "D:\\Games\\Dustline"}}}},
         box.root() + "/disk d/GAMES/dustline/"},
        {"a drive without a link names nothing",
         {{GameInstallKey(true), {{"InstallLocation", "E:\\Games\\Dustline"}}}},
         ""},
        {"a path without a drive names nothing",
         {{GameInstallKey(true), {{"InstallLocation", "Games\\Dustline"}}}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case replaces system.reg whole, so the previous case's keys do not linger.
        prefix.SetMachine(c.keys);
        GameLocation game = LocateGame();
        EXPECT_EQ(game.found, !c.expected.empty());
        EXPECT_EQ(game.folder, c.expected);
    }
    // A 32-bit prefix has no Wow6432Node: the plain key is the 32-bit view.
    prefix.SetMachine({{GameInstallKey(false), {{"InstallLocation", "C:\\Games\\Dustline"}}}},
                      "win32");
    // With win32 in the header the prefix is 32-bit, so the plain key is read as its 32-bit view.
    EXPECT_EQ(LocateGame().folder, prefix.drive_c() + "games/dustline/");
}

TEST_F(GameLookup, OurStoreKeptInAPrefixGoesThroughItsDrives) {
    // A prefix that also holds our store: DLN_REGISTRY_DIR points the store at it, so a Windows
    // path in the store goes through this prefix's drives.
    FakePrefix prefix(box.root() + "/shared prefix", "player");
    fs::create_directories(prefix.drive_c() + "Games/Dustline");
    prefix.SetMachine({{kManagerKeyName, {{"dir", box.manager()}}},
                       {GameInstallKey(false), {{"InstallLocation", "C:\\Games\\Dustline"}}}});
    ::setenv("DLN_REGISTRY_DIR", prefix.folder().c_str(), 1);
    GameLocation game = LocateGame();
    EXPECT_EQ(game.folder, prefix.drive_c() + "Games/Dustline/");
    EXPECT_EQ(game.prefix, prefix.folder());
    // Documents come from the prefix's user folder, player here.
    EXPECT_EQ(GetMyDocumentsPath(), prefix.drive_c() + "users/player/Documents/");
    // A plain Linux path in it is taken as it stands.
    prefix.SetMachine({{GameInstallKey(false), {{"InstallLocation", box.game()}}}});
    // A Linux path in InstallLocation is taken as it stands and reported with no prefix.
    game = LocateGame();
    EXPECT_EQ(game.folder, box.game());
    EXPECT_EQ(game.prefix, "");
}

// Nothing is kept between calls: each call builds its answer from what is on disk at that moment.
TEST_F(GameLookup, LooksAgainOnEveryCall) {
    EXPECT_FALSE(LocateGame().found);
    const std::string game = Add(Source::Flatpak);
    EXPECT_TRUE(SameFolder(LocateGame().folder, game));
    // ~/.wine comes before Flatpak, so the game added second wins.
    const std::string nearer = Add(Source::DotWine);
    EXPECT_TRUE(SameFolder(LocateGame().folder, nearer));
    // Once that folder is gone, the lookup falls back to the Flatpak game.
    fs::remove_all(nearer);
    EXPECT_TRUE(SameFolder(LocateGame().folder, game));
}

TEST_F(GameLookup, DocumentsAndTheGamesFoldersComeFromThePrefix) {
    // Also lays out native Steam with its second library.
    const std::string proton = PrefixOf(Source::SteamSecondLibrary);
    Add(Source::SteamSecondLibrary);
    const std::string documents = proton + "drive_c/users/steamuser/Documents/";
    // Documents come from the Proton prefix's steamuser folder, not from the desktop's home.
    EXPECT_EQ(GetMyDocumentsPath(), documents);
    // No my games/DUSTLINE folder exists yet, so there is nothing to find.
    EXPECT_FALSE(LookupDLNUserDir().found);
    fs::create_directories(documents + "my games/DUSTLINE");
    fs::create_directories(documents + "my games/DustlineMySkins");
    // The folders are found in the spelling on disk and returned with a trailing '/'.
    EXPECT_EQ(LookupDLNUserDir().path, documents + "my games/DUSTLINE/");
    EXPECT_EQ(LookupSkinsPath().path, documents + "my games/DustlineMySkins/");
    EXPECT_FALSE(Exists(box.home() + "Documents")) << "the desktop's documents are not asked";

    struct Case {
        const char* what;
        std::string user;        // the Windows user's folder name
        std::string folder;      // its documents folder, "" for none
        std::string shell_value; // user.reg's Personal shell folder, "" for none
        std::string expected;    // below drive_c/users/
    } cases[] = {
        {"Proton's user", "steamuser", "Documents", "", "steamuser/Documents/"},
        {"older Wine's My Documents", "player", "my documents", "", "player/my documents/"},
        {"the user as the shell folder names it", "steamuser", "Documents",
         "C:\\users\\steamuser\\Own Docs", "steamuser/Own Docs/"},
        {"a shell folder naming nothing gives way", "steamuser", "Documents",
         "C:\\users\\steamuser\\Gone", "steamuser/Documents/"},
        {"a user of another name", "someone", "Documents", "", "someone/Documents/"},
        {"no documents folder yet: named, not made", "steamuser", "", "", "steamuser/Documents/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // drive_c/users is rebuilt from nothing in each case; Public/Documents is made every time
        // and is never the answer.
        fs::remove_all(proton + "drive_c/users");
        fs::create_directories(proton + "drive_c/users/Public/Documents");
        fs::create_directories(proton + "drive_c/users/" + c.user);
        if (!c.folder.empty()) {
            fs::create_directories(proton + "drive_c/users/" + c.user + "/" + c.folder);
        }
        // Own Docs exists in every case that keeps steamuser, so only a shell value naming it
        // leads there.
        fs::create_directories(proton + "drive_c/users/steamuser/Own Docs");
        fs::remove(proton + "user.reg");
        // user.reg is written only when the case has a Personal value; otherwise the file does not
        // exist.
        if (!c.shell_value.empty()) {
            WriteFile(proton + "user.reg",
                      WineRegistryText({{"Software\\Microsoft\\Windows\\CurrentVersion\\"
                                         "Explorer\\Shell Folders",
                                         {{"Personal", c.shell_value}}}},
                                       true));
        }
        // For a user of another name, steamuser is removed, Own Docs with it, so the lookup must
        // find that user by itself.
        if (c.user != "steamuser") {
            fs::remove_all(proton + "drive_c/users/steamuser");
        }
        EXPECT_EQ(GetMyDocumentsPath(), proton + "drive_c/users/" + c.expected);
    }
    // The no-documents case named steamuser/Documents/ without creating it.
    EXPECT_FALSE(Exists(proton + "drive_c/users/steamuser/Documents"));

    // Found through the store: the desktop's documents folder.
    Add(Source::Store);
    // A store game has no prefix, so documents come from the desktop's home.
    EXPECT_EQ(GetMyDocumentsPath(), box.home() + "Documents/");
}

TEST_F(GameLookup, TheUpdateKeyIsReadWhereTheGameWasFound) {
    const std::string proton = PrefixOf(Source::Flatpak);
    const std::string game = Add(Source::Flatpak);
    // A second handle on the Flatpak prefix; its constructor writes an empty system.reg again,
    // which each case then replaces.
    FakePrefix prefix(proton);
    // The setup key every case keeps, so that the game stays found in this prefix.
    const RegKeys install = {
        {GameInstallKey(true), {{"InstallLocation", "C:\\Program Files (x86)\\Dustline"}}}};
    struct Case {
        const char* what;
        RegKeys update;
        bool installed;
    } cases[] = {
        {"32-bit view", {{GameUpdateKey(true), {{"DisplayVersion", "3.0.5.1"}}}}, true},
        {"64-bit view", {{GameUpdateKey(false), {{"DisplayVersion", "3.0.5.1"}}}}, true},
        {"another version", {{GameUpdateKey(true), {{"DisplayVersion", "3.0.5.10"}}}}, false},
        {"no version: 3.0.0", {{GameUpdateKey(true), {{"Publisher", "QOX"}}}}, false},
        {"no key", {}, false},
    };
    // The store's update key belongs to another installation.
    box.SetMachineValues({{kManagerKeyName, {{"dir", box.manager()}}},
                          {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                           "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_update3.0.5.1",
                           {{"DisplayVersion", "3.0.5.1"}}}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RegKeys keys = install;
        // insert adds the update key next to the setup key; their names differ, so neither
        // replaces the other.
        keys.insert(c.update.begin(), c.update.end());
        prefix.SetMachine(keys);
        // The case stops if the game was not found in this prefix, because the update answer would
        // then come from the store.
        ASSERT_TRUE(SameFolder(LocateGame().folder, game));
        EXPECT_EQ(IsGameUpdateInstalled(), c.installed);
    }
    // Nothing found: the store's key, as before.
    fs::remove_all(game);
    // With the game folder gone LocateGame finds nothing in the prefix, so the store's update key
    // set above decides.
    EXPECT_TRUE(IsGameUpdateInstalled());
}

TEST_F(GameLookup, DamagedFilesArePassedOverAndNamedOnce) {
    // Computed once here so the damage lambdas can name this prefix's files.
    const std::string custom = PrefixOf(Source::WinePrefixVariable);
    // Named as found: through the link native Steam keeps in ~/.steam.
    const std::string vdf = Home() + ".steam/steam/steamapps/libraryfolders.vdf";
    struct Case {
        const char* what;
        std::vector<Source> present;
        std::function<void()> damage;
        std::string problem; // what the line on standard error says
        Source winner;
    };
    const std::vector<Case> cases = {
        {"system.reg that is something else",
         {Source::WinePrefixVariable, Source::DotWine},
         [&] { WriteFile(custom + "system.reg", std::string("MZ\0\x90\x03\0\0\0", 8)); },
         "not a registry file: " + custom + "system.reg",
         Source::DotWine},
        {"system.reg that cannot be read",
         {Source::WinePrefixVariable, Source::DotWine},
         [&] {
             // A folder where the file should be: the name exists but cannot be read as a file.
             fs::remove(custom + "system.reg");
             fs::create_directories(custom + "system.reg");
         },
         "cannot read registry file " + custom + "system.reg",
         Source::DotWine},
        {"libraryfolders.vdf cut short",
         {Source::SteamSecondLibrary, Source::Flatpak},
         [&] {
             // Half the file and then an open quote, so the text ends partway through a token.
             std::string text = ReadFile(vdf);
             WriteFile(vdf, text.substr(0, text.size() / 2) + "\"pa");
         },
         vdf + ":",
         Source::Flatpak},
        {"libraryfolders.vdf without its block",
         {Source::SteamSecondLibrary, Source::Flatpak},
         [&] { WriteFile(vdf, "\"other\" { }\n"); },
         vdf + ": no \"libraryfolders\" block",
         Source::Flatpak},
        {"user.reg that is something else",
         {Source::WinePrefixVariable},
         [&] {
             // Only the documents lookup meets user.reg, so the game is still found in
             // $WINEPREFIX.
             WriteFile(custom + "user.reg", "\x7f"
                                            "ELF");
         },
         "not a registry file: " + custom + "user.reg",
         Source::WinePrefixVariable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshHome();
        std::map<Source, std::string> games;
        for (Source source : c.present) {
            games[source] = Add(source);
        }
        // The damage comes after Add, which wrote the files in the first place.
        c.damage();
        ::testing::internal::CaptureStderr();
        // Both lookups run while standard error is captured, so any line that either one writes
        // ends up in err.
        GameLocation game = LocateGame();
        const std::string documents = GetMyDocumentsPath();
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(game.found);
        EXPECT_TRUE(SameFolder(game.folder, games[c.winner])) << game.folder;
        EXPECT_NE(err.find(c.problem), std::string::npos) << err;
        // For the user.reg case only the documents path is checked; every other case must report
        // exactly one problem, naming the damaged file.
        if (c.winner == Source::WinePrefixVariable) {
            // A damaged user.reg: the user's folder is found without it.
            EXPECT_EQ(documents, custom + "drive_c/users/steamuser/Documents/");
        } else {
            ASSERT_EQ(game.problems.size(), 1u);
            EXPECT_NE(game.problems[0].find(c.problem), std::string::npos) << game.problems[0];
        }
        // Named once per run, though looked at again every time.
        ::testing::internal::CaptureStderr();
        // A second round must give the same problems list but print nothing, since each damaged
        // file is named on standard error once per run.
        EXPECT_EQ(LocateGame().problems, game.problems);
        GetMyDocumentsPath();
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    }
}

TEST_F(GameLookup, ArbitraryBytesInPrefixFilesNeverCrash) {
    FakePrefix prefix(Home() + ".wine", "player");
    // A fixed seed, so every run feeds the same 200 inputs.
    std::mt19937 random(20261216);
    const std::string header = "WINE REGISTRY Version 2\n";
    ::testing::internal::CaptureStderr();
    for (int round = 0; round < 200; ++round) {
        // 0 to 399 characters, each picked from the 15 characters of the literal or its closing
        // '\0', which index 15 reaches.
        std::string noise(random() % 400, '\0');
        for (char& c : noise) {
            c = "[]\\\"=@:\n\r x0{}#"[random() % 16];
        }
        // Odd rounds put a valid header on system.reg and even rounds leave it raw noise; user.reg
        // always gets the header.
        WriteFile(prefix.folder() + "system.reg", (round % 2 ? header : "") + noise);
        WriteFile(prefix.folder() + "user.reg", header + noise);
        WriteFile(SteamRoot() + "/steamapps/libraryfolders.vdf", noise);
        GameLocation game = LocateGame();
        // No game is set up anywhere, so however the files are mangled nothing may be found.
        EXPECT_FALSE(game.found);
        GetMyDocumentsPath();
    }
    ::testing::internal::GetCapturedStderr();
}

// The lookups only read: a snapshot of the whole sandbox must be the same before and after.
TEST_F(GameLookup, NothingIsWrittenIntoAnyPrefix) {
    const std::string custom = PrefixOf(Source::WinePrefixVariable);
    Add(Source::WinePrefixVariable);
    Add(Source::SteamSecondLibrary);
    Add(Source::Flatpak);
    // With no users folder and a damaged user.reg, the documents lookup has nothing to use and
    // must still not create anything.
    fs::remove_all(custom + "drive_c/users");
    WriteFile(custom + "user.reg", "damaged");
    const Tree before = Snapshot(box.root());
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(LocateGame().found);
    GetMyDocumentsPath();
    LookupDLNUserDir();
    LookupSkinsPath();
    IsGameUpdateInstalled();
    ::testing::internal::GetCapturedStderr();
    // Any file or folder created or changed by the calls above makes the snapshots differ.
    EXPECT_EQ(Snapshot(box.root()), before);
}

} // namespace
} // namespace dln::test
