// A prefix's drive letters and Steam's list of libraries, on fake homes.

#include "platform/wine_prefix.h"
#include "wine/fake_prefix.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

// Drive letters resolve through the prefix's dosdevices entries. Anything without a usable drive
// link gives nullopt.
TEST(WinePrefixDrives, WindowsPathsBecomeLinuxPathsThroughTheDriveLinks) {
    Sandbox box;
    FakePrefix fake(box.root() + "/pfx");
    fs::create_directories(fake.drive_c() + "Program Files (x86)/Dustline");
    fs::create_directories(box.root() + "/media/DVD");
    fake.LinkDrive('d', box.root() + "/media");
    // A plain file stands where E:'s link belongs, so "E:\x" gives nullopt rather than a path.
    WriteFile(fake.folder() + "dosdevices/e:", "not a link"); // a file where a link belongs
    const platform::WinePrefix prefix(box.root() + "/pfx");
    const std::string c = fake.folder() + "drive_c/";
    struct Case {
        std::string windows;
        std::optional<std::string> linux;
    } cases[] = {
        {"C:\\Program Files (x86)\\Dustline", c + "Program Files (x86)/Dustline"},
        {"c:\\PROGRAM FILES (X86)\\dustline\\", c + "Program Files (x86)/Dustline/"},
        {"C:/Program Files (x86)/Dustline/bin", c + "Program Files (x86)/Dustline/bin"},
        {"C:\\", c},
        {"C:", c},
        {"D:\\dvd", box.root() + "/media/DVD"},
        {"Z:\\", "/"},
        {"Z:" + box.root() + "/media", box.root() + "/media"},
        {"E:\\x", std::nullopt},
        {"F:\\Games", std::nullopt},
        {"C:Games", std::nullopt},
        {"\\\\server\\share\\Games", std::nullopt},
        {"/usr/games", std::nullopt},
        {"Games\\Dustline", std::nullopt},
        {"1:\\Games", std::nullopt},
        {"", std::nullopt},
    };
    // The loop variable is named c_ so that it does not shadow the drive_c string c.
    for (const Case& c_ : cases) {
        EXPECT_EQ(prefix.linux_path(c_.windows), c_.linux) << c_.windows;
    }
}

TEST(SteamLibraries, OwnLibraryThenThoseTheListNamesEachOnce) {
    Sandbox box;
    const std::string steam = box.home() + ".local/share/Steam";
    const std::string second = box.root() + "/disk/SteamLibrary";
    const std::string third = box.root() + "/other/Library \"quoted\"";
    fs::create_directories(steam);
    fs::create_directories(second);
    fs::create_directories(third);
    fs::create_directories(box.home() + ".steam");
    // This absolute link makes ~/.steam/steam and ~/.local/share/Steam one installation. It is
    // reported under the link's path, and the Flatpak folder comes second.
    fs::create_symlink(steam, box.home() + ".steam/steam");
    fs::create_directories(box.home() + ".var/app/com.valvesoftware.Steam/.local/share/Steam");

    std::vector<fs::path> installations = platform::steam_installations();
    ASSERT_EQ(installations.size(), 2u) << "~/.steam/steam and ~/.local/share/Steam are one";
    EXPECT_EQ(installations[0], box.home() + ".steam/steam");
    EXPECT_EQ(installations[1], box.home() + ".var/app/com.valvesoftware.Steam/.local/share/Steam");

    struct Case {
        const char* what;
        std::string vdf;
        std::vector<std::string> libraries;
    } cases[] = {
        {"today's blocks, the own library listed too",
         "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam +
             "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + second +
             "\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"1\"\n\t\t}\n\t}\n}\n",
         {steam, second}},
        {"older numbered values beside other settings",
         "\"LibraryFolders\"\r\n{\r\n\t\"TimeNextStatsReport\"\t\t\"1700000000\"\r\n"
         "\t\"ContentStatsID\"\t\t\"-123\"\r\n\t\"1\"\t\t\"" +
             second + "\"\r\n}\r\n",
         {steam, second}},
        {"escaped quotes, a missing library, the same one twice",
         "// written by hand\n\"libraryfolders\" { \"1\" { \"path\" \"" + box.root() +
             "/other/Library \\\"quoted\\\"\" } \"2\" { \"path\" \"" + box.root() +
             "/unplugged\" } \"3\" { \"path\" \"" + second + "\" } \"4\" { \"path\" \"" + second +
             "/\" } }",
         {steam, third, second}},
        {"no list at all", "", {steam}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with no list. fs::remove returns false without throwing when the file
        // is absent, which covers the first case.
        fs::remove(steam + "/steamapps/libraryfolders.vdf");
        if (!c.vdf.empty()) {
            WriteFile(steam + "/steamapps/libraryfolders.vdf", c.vdf);
        }
        std::vector<std::string> problems;
        std::vector<fs::path> libraries = platform::steam_libraries(steam, problems);
        // Not even the missing library of the third case adds a problem.
        EXPECT_TRUE(problems.empty());
        std::vector<std::string> found(libraries.begin(), libraries.end());
        EXPECT_EQ(found, c.libraries);
    }
}

TEST(WinePrefixes, OnlyFoldersWithARegistryInTheirOrder) {
    Sandbox box;
    const std::string steam = box.home() + ".local/share/Steam";
    const std::string library = box.root() + "/SteamLibrary";
    WriteLibraryFolders(steam, {library});
    FakePrefix custom(box.root() + "/custom");
    FakePrefix dot_wine(box.home() + ".wine");
    FakePrefix app_10(ProtonPrefixFolder(library, "10"));
    FakePrefix app_9(ProtonPrefixFolder(library, "9"));
    FakePrefix app_200(ProtonPrefixFolder(steam, "200"));
    // The folder exists but has no registry, so it is not a prefix and does not appear in found.
    fs::create_directories(ProtonPrefixFolder(steam, "100")); // Proton has not made it yet
    ::setenv("WINEPREFIX", (box.root() + "/custom").c_str(), 1);

    std::vector<std::string> problems;
    std::vector<std::string> found;
    for (const platform::WinePrefix& prefix : platform::find_wine_prefixes(problems)) {
        // folder() has no trailing slash, while FakePrefix::folder() does, so one is added before
        // comparing.
        found.push_back(prefix.folder().string() + "/");
    }
    EXPECT_TRUE(problems.empty());
    // The order is WINEPREFIX, ~/.wine, prefixes of Steam's own library, then listed libraries.
    // App ids sort numerically, so 9 comes before 10.
    EXPECT_EQ(found, (std::vector<std::string>{custom.folder(), dot_wine.folder(), app_200.folder(),
                                               app_9.folder(), app_10.folder()}));

    // The same prefix reached twice counts once; a relative WINEPREFIX counts not.
    ::setenv("WINEPREFIX", (box.home() + ".wine").c_str(), 1);
    // WINEPREFIX naming ~/.wine is a duplicate, so four prefixes remain. problems is not cleared
    // between calls.
    EXPECT_EQ(platform::find_wine_prefixes(problems).size(), 4u);
    ::setenv("WINEPREFIX", "custom", 1);
    // A relative WINEPREFIX is ignored, which again leaves four prefixes.
    EXPECT_EQ(platform::find_wine_prefixes(problems).size(), 4u);
}

} // namespace
} // namespace dln::test
