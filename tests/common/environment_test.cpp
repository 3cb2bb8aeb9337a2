/*
 * Checks the shared helpers against a Sandbox that supplies a root, home, manager and game folder
 * plus machine values looked up by key name. The helpers cover folder lookup, language strings,
 * game and update detection, build numbers, folder and cache deletion, and program launching. Each
 * SetMachineValues call sets the values that later lookups see, and an empty set sends
 * GetDLN_SMPath to its fallback under the home folder. Language lookups read the .lng files on
 * every call, so tests rewrite files and check the result at once.
 */
#include "common/builds.h"
#include "common/environment.h"
#include "common/file_ops.h"
#include "common/language.h"

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <climits>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace dln {
namespace {

using test::Exists;
using test::ReadFile;
using test::Sandbox;
using test::WriteFile;

// Key names used only as keys into the sandbox values: the manager key carries "dir" and the
// update key carries "DisplayVersion".
const char* const kManagerKeyName = "Software\\QOX\\soft\\dln_skinmanager";
const char* const kInstallKeyName = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                    "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1";
const char* const kUpdateKeyName = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                   "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_update3.0.5.1";

TEST(ManagerFolder, ComesFromTheRegistryWithATrailingSlash) {
    Sandbox box;
    std::string folder = box.root() + "/Mods/Manager";
    // The folder is created first so the backslash and differently cased values have a real folder
    // to resolve to; every form must come back as the real spelling with one trailing slash.
    std::filesystem::create_directories(folder);
    struct Case {
        std::string dir;
        std::string expected;
    } cases[] = {{folder, folder + "/"},
                 {folder + "/", folder + "/"},
                 {box.root() + "\\Mods\\Manager", folder + "/"},
                 {box.root() + "/mods/MANAGER", folder + "/"}};
    for (const Case& c : cases) {
        box.SetMachineValues({{kManagerKeyName, {{"dir", c.dir}}}});
        EXPECT_EQ(GetDLN_SMPath(), c.expected) << c.dir;
    }
    // With no values set, the path falls back to a fixed folder under the sandbox home, and
    // ProgramPath places the installer program in that folder.
    box.SetMachineValues({});
    EXPECT_EQ(GetDLN_SMPath(), box.home() + ".local/share/QOX/Dustline Skin Manager/");
    EXPECT_EQ(ProgramPath(kInstallerProgram),
              box.home() + ".local/share/QOX/Dustline Skin Manager/kit_deploy");
}

TEST(LanguageStrings, AreReadAnewForEveryLookup) {
    Sandbox box;
    std::string russian = box.manager() + "languages/russian.lng";
    // The CRLF file tests several rules: a key may be empty, spaces around the key and value are
    // trimmed, and the value splits at the first '='. Key and section names ignore case, and
    // quotes are stripped while the spaces inside them are kept. With no settings.ini, the
    // language is russian.
    WriteFile(russian,
              "[messages]\r\nls_7=\r\nls_8 = a=b \r\nLS_9=\" x \"\r\n[main]\r\nls_0=Main\r\n");
    EXPECT_EQ(GetLanguageName(), "russian");
    EXPECT_EQ(GetMessageString(7), "");
    EXPECT_EQ(GetMessageString(8), "a=b");
    EXPECT_EQ(GetMessageString(9), " x ");
    EXPECT_EQ(GetLocalString("MAIN", 0), "Main");
    // A missing key or a missing section both give kNotLocalized rather than an empty string.
    EXPECT_EQ(GetLocalString("main", 1), kNotLocalized);
    EXPECT_EQ(GetLocalString("nosuch", 0), kNotLocalized);

    WriteFile(russian, "[messages]\r\nls_7=changed\r\n");
    EXPECT_EQ(GetMessageString(7), "changed");

    WriteFile(box.manager() + "settings.ini", "[general]\r\nlanguage=english\r\n");
    EXPECT_EQ(GetLanguageName(), "english");
    EXPECT_EQ(GetMessageString(7), kNotLocalized) << "no english.lng in the sandbox";
    WriteFile(box.manager() + "languages/English.lng", "[messages]\nls_7=english text\n");
    EXPECT_EQ(GetMessageString(7), "english text") << "file names match without regard to case";
}

TEST(GameFolders, FoundOrReportedWithTheFailureText) {
    Sandbox box;
    WriteFile(box.manager() + "languages/russian.lng",
              "[messages]\nls_18=Not found: %s\nls_19=skins\nls_20=user folder\nls_21=game\n");
    // ls_18 is a format and ls_19 to ls_21 are the names put into it, so a failed lookup reports,
    // for example, "Not found: user folder".
    FolderLookup game = LookupDLNPath();
    ASSERT_TRUE(game.found);
    EXPECT_EQ(game.path, box.game());
    EXPECT_EQ(GetDLNPath(), box.game());

    FolderLookup user = LookupDLNUserDir();
    EXPECT_FALSE(user.found);
    EXPECT_EQ(user.failure_text, "Not found: user folder");
    EXPECT_EQ(LookupSkinsPath().failure_text, "Not found: skins");
    std::filesystem::create_directories(box.home() + "Documents/my games/dustline");
    std::filesystem::create_directories(box.home() + "Documents/my games/DUSTLINEMYSKINS");
    // The found folders come back with a trailing slash, and "DUSTLINEMYSKINS" shows that the
    // match ignores case.
    EXPECT_EQ(LookupDLNUserDir().path, box.home() + "Documents/my games/dustline/");
    EXPECT_EQ(LookupSkinsPath().path, box.home() + "Documents/my games/DUSTLINEMYSKINS/");

    // Without "InstallLocation" and without a Wine prefix in the sandbox's home the
    // game is nowhere.
    box.SetMachineValues({{kManagerKeyName, {{"dir", box.manager()}}}});
    // Once the values hold only the manager key, the game lookup fails, GetDLNPath returns the
    // failure text itself, and GameProgramPath gives an empty path.
    game = LookupDLNPath();
    EXPECT_FALSE(game.found);
    EXPECT_EQ(game.failure_text, "Not found: game");
    EXPECT_EQ(GetDLNPath(), "Not found: game");
    EXPECT_EQ(GameProgramPath(game), "");
}

TEST(GameUpdate, CountsOnlyTheExactVersion) {
    Sandbox box;
    struct Case {
        const char* value;
        bool installed;
    } cases[] = {{"3.0.5.1", true}, {"3.0.5.10", false}, {"3.0.5.1 ", false}, {"3.0.0", false}};
    for (const Case& c : cases) {
        box.SetMachineValues({{kUpdateKeyName, {{"DisplayVersion", c.value}}}});
        EXPECT_EQ(IsGameUpdateInstalled(), c.installed) << "'" << c.value << "'";
    }
    box.SetMachineValues({{kUpdateKeyName, {{"Other", "3.0.5.1"}}}});
    EXPECT_FALSE(IsGameUpdateInstalled()) << "missing value reads as 3.0.0";
    box.SetMachineValues({});
    EXPECT_FALSE(IsGameUpdateInstalled());
}

TEST(Builds, LastNumberOfTheVersion) {
    struct Case {
        const char* version;
        BuildSeparators separators;
        std::optional<int> build;
    } cases[] = {{"1.4.0.120", BuildSeparators::Dot, 120},
                 {"1.4.0.120", BuildSeparators::DotOrComma, 120},
                 {"3,0,5,1", BuildSeparators::DotOrComma, 1},
                 {"3,0,5,1", BuildSeparators::Dot, std::nullopt},
                 {"150", BuildSeparators::Dot, 150},
                 {"", BuildSeparators::Dot, std::nullopt},
                 {"1.4.0.beta", BuildSeparators::Dot, std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(BuildFromVersion(c.version, c.separators), c.build) << c.version;
    }
}

TEST(Builds, RangeRuleWithOpenBounds) {
    struct Case {
        int build, lowest, highest;
        bool inside;
    } cases[] = {{-1, -1, -1, true},     {500, -1, -1, true},   {100, 100, -1, true},
                 {99, 100, -1, false},   {200, -1, 200, true},  {201, -1, 200, false},
                 {150, 200, 100, false}, {150, 150, 150, true}, {151, 150, 150, false},
                 {0, 0, 0, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(BuildInRange(c.build, c.lowest, c.highest), c.inside)
            << c.build << " in " << c.lowest << ".." << c.highest;
    }
}

TEST(Builds, ReadFromOurOwnPrograms) {
    // Reads version data from the built programs. A file without it gives build -1, and the strict
    // form throws BuildError. With both bounds open even -1 passes, and a lowest of 141 excludes
    // build 140.
    EXPECT_EQ(GetFileVersionString(test::BinDir() + "/kit_relay"), "1.4.50.140");
    EXPECT_EQ(GetFileBuild(test::BinDir() + "/util_enlist", BuildSeparators::Dot), 110);
    test::TempDir dir;
    WriteFile(dir.path() + "/plain.txt", "no version here");
    EXPECT_EQ(GetFileBuild(dir.path() + "/plain.txt", BuildSeparators::Dot), -1);
    EXPECT_THROW(GetFileBuildStrict(dir.path() + "/plain.txt"), BuildError);
    EXPECT_TRUE(CheckFileBuild(dir.path() + "/plain.txt", BuildSeparators::Dot, -1, -1));
    EXPECT_TRUE(CheckFileBuild(test::BinDir() + "/kit_relay", BuildSeparators::Dot, 140, 140));
    EXPECT_FALSE(CheckFileBuild(test::BinDir() + "/kit_relay", BuildSeparators::Dot, 141, -1));
}

TEST(DeleteFolder, RemovesTheWholeTreeButNeverFollowsLinks) {
    test::TempDir dir;
    std::string outside = dir.path() + "/outside";
    WriteFile(outside + "/keep.txt", "keep");
    std::string tree = dir.path() + "/tree";
    WriteFile(tree + "/a.txt", "a");
    WriteFile(tree + "/sub/.hidden", "h");
    WriteFile(tree + "/sub/deeper/ro.txt", "ro");
    ::chmod((tree + "/sub/deeper/ro.txt").c_str(), 0444);
    ::chmod((tree + "/sub/deeper").c_str(), 0555);
    ASSERT_EQ(::symlink(outside.c_str(), (tree + "/link").c_str()), 0);
    EXPECT_TRUE(DeleteFolder(tree));
    EXPECT_FALSE(Exists(tree));
    EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep");
    EXPECT_TRUE(DeleteFolder(dir.path() + "/never/was"));
}

TEST(ClearCache, EmptiesTheCacheButKeepsReadOnlyTopFiles) {
    Sandbox box;
    std::string cache = box.manager() + "cashe/";
    WriteFile(cache + "prm_1.mip", "x");
    WriteFile(cache + "ro.txt", "ro");
    ::chmod((cache + "ro.txt").c_str(), 0444);
    WriteFile(cache + "files/data/ro.dds", "dds");
    ::chmod((cache + "files/data/ro.dds").c_str(), 0444);
    WriteFile(cache + "system/config.spcnf", "cfg");
    ClearCache();
    EXPECT_EQ(test::ListDir(cache), std::vector<std::string>{"ro.txt"});
}

TEST(ClearCache, EmptiesFoldersDeeperThanAnyPathWithoutFollowingLinks) {
    Sandbox box;
    const std::string cache = box.manager() + "cashe/";
    const std::string outside = box.root() + "/outside";
    WriteFile(outside + "/keep.txt", "keep");
    WriteFile(cache + "files/top.txt", "top");
    // A chain of folders whose whole path is far longer than PATH_MAX, made
    // one level at a time relative to the last, with a link out of the cache
    // on the way and a read-only file at the bottom.
    int folder = ::open((cache + "files").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    const std::string name(200, 'd');
    // The chain is built with mkdirat and openat relative to the last folder, since no full path
    // could name the deep levels. With PATH_MAX of 4096, depth runs from 0 to 40, giving 41 names
    // of 201 bytes, about 8241 bytes of path. Depth 5 gets a link leading outside the cache.
    for (std::size_t depth = 0; depth * (name.size() + 1) <= 2 * PATH_MAX; ++depth) {
        ASSERT_EQ(::mkdirat(folder, name.c_str(), 0755), 0);
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
        ASSERT_GE(folder, 0);
        if (depth == 5) {
            ASSERT_EQ(::symlinkat(outside.c_str(), folder, "out"), 0);
        }
    }
    const int file = ::openat(folder, "bottom.txt", O_WRONLY | O_CREAT, 0444);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, "b", 1), 1);
    ::close(file);
    ::close(folder);

    ClearCache();
    // The whole cache must be empty, including the files folder, while keep.txt outside is
    // unharmed.
    EXPECT_TRUE(test::ListDir(cache).empty());
    EXPECT_EQ(ReadFile(outside + "/keep.txt"), "keep");
}

TEST(RunAndWait, SplitsParametersAndRunsInTheProgramsFolder) {
    test::TempDir dir;
    std::string script = dir.path() + "/tool dir/args.sh";
    WriteFile(script, "#!/bin/sh\nprintf '[%s]' \"$@\" > args.txt\n");
    ::chmod(script.c_str(), 0755);
    // The script writes args.txt by a relative name, so finding it in "tool dir" shows the program
    // runs in its own folder. The parameters split at blanks, double quotes keep "two words"
    // together, and \" gives a literal quote. A missing program returns false.
    EXPECT_TRUE(RunAndWait(script, "prm_1 \"two words\" a\\\"b", 1));
    EXPECT_EQ(ReadFile(dir.path() + "/tool dir/args.txt"), "[prm_1][two words][a\"b]");
    EXPECT_FALSE(RunAndWait(dir.path() + "/missing", "", 1));
}

} // namespace
} // namespace dln
