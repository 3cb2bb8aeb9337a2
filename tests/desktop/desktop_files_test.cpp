// The desktop entry and the AppStream metainfo pass the validators desktops and
// software centres use, and point at what the package installs.

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dln::test::FindProgram;
using dln::test::ListDir;
using dln::test::ReadFile;
using dln::test::RunProgram;

// The one generated file of the build's desktop folder that ends with suffix.
std::string DesktopFile(const std::string& suffix) {
    // DLN_BINARY_DIR is a compile-time macro naming the build tree, and the trailing slash lets
    // the listed names be appended directly.
    const std::string folder = std::string(DLN_BINARY_DIR) + "/desktop/";
    std::string found;
    // A name must be strictly longer than the suffix, so a file named only ".desktop" is skipped.
    // For example, "x.desktop" (9 characters) against ".desktop" (8) compares its last 8
    // characters.
    for (const std::string& name : ListDir(folder)) {
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            // A second match fails the test, but the loop goes on and the last match wins. No
            // match returns an empty string, which each caller asserts against.
            EXPECT_TRUE(found.empty()) << "two files end with " << suffix;
            found = folder + name;
        }
    }
    return found;
}

TEST(DesktopEntry, IsValidAndStartsTheLauncherWithTheProgramIcon) {
    const std::string entry = DesktopFile(".desktop");
    ASSERT_FALSE(entry.empty());
    const std::string text = ReadFile(entry);
    // Wrapping the expected text in newlines pins a whole line, so an Exec with extra arguments or
    // another path does not pass.
    EXPECT_NE(text.find("\nExec=/opt/dustline-mod-manager/dln_hub_start\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\nIcon=dln_hub\n"), std::string::npos);
    EXPECT_NE(text.find("\nName[ru]=Менеджер модов Dustline\n"), std::string::npos);
    EXPECT_TRUE(dln::test::Exists(std::string(DLN_BINARY_DIR) +
                                  "/data/images/icons/hicolor/48x48/apps/dln_hub.png"));

    // Without the validator the test is skipped rather than failed, and only after the content
    // checks above have already run.
    const std::string validator = FindProgram("desktop-file-validate");
    if (validator.empty()) {
        GTEST_SKIP() << "desktop-file-validate (desktop-file-utils) is not installed";
    }
    auto r = RunProgram(validator, {entry});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Output must be empty as well as the status zero, so warnings that still exit 0 fail the
    // test.
    EXPECT_EQ(r.out + r.err, "") << "warnings count too";
}

TEST(Metainfo, IsValidAndNamesTheDesktopEntry) {
    const std::string metainfo = DesktopFile(".metainfo.xml");
    const std::string entry = DesktopFile(".desktop");
    ASSERT_FALSE(metainfo.empty());
    // rfind('/') + 1 keeps just the file name, because the metainfo names the entry by its desktop
    // id, not by a path.
    const std::string entry_name = entry.substr(entry.rfind('/') + 1);
    EXPECT_NE(
        ReadFile(metainfo).find("<launchable type=\"desktop-id\">" + entry_name + "</launchable>"),
        std::string::npos);

    const std::string validator = FindProgram("appstreamcli");
    if (validator.empty()) {
        GTEST_SKIP() << "appstreamcli (appstream) is not installed";
    }
    auto r = RunProgram(validator, {"validate", "--no-net", "--pedantic", metainfo});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("Validation was successful"), std::string::npos) << r.out;
    // With --pedantic every remark is printed with a "pedantic:" prefix, and not one is allowed.
    EXPECT_EQ(r.out.find("pedantic:"), std::string::npos) << "no remarks at all: " << r.out;
}

} // namespace
