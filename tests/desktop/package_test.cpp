// `cpack -G DEB` builds a package that installs the manager folder under /opt
// and the desktop entry, icons and metainfo where desktops look for them.

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using dln::test::Exists;
using dln::test::FindProgram;
using dln::test::ListDir;
using dln::test::RunProgram;

// Builds a real .deb from the build tree's CPack configuration, then checks its file list and
// Depends field with dpkg-deb. Skipped when either tool is absent.
TEST(DebPackage, HoldsTheManagerFolderAndTheDesktopFiles) {
    const std::string cpack = FindProgram("cpack");
    const std::string dpkg_deb = FindProgram("dpkg-deb");
    if (cpack.empty() || dpkg_deb.empty()) {
        GTEST_SKIP() << "cpack or dpkg-deb is not installed";
    }
    dln::test::TempDir out;
    // -B sends the package into the temporary folder, so files from earlier builds cannot be
    // mistaken for this one.
    auto built = RunProgram(cpack,
                            {"-G", "DEB", "-B", out.path(), "--config",
                             std::string(DLN_BINARY_DIR) + "/CPackConfig.cmake"},
                            out.path());
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    std::string deb;
    // Any name longer than 4 characters ending in ".deb" qualifies; with several, the last listed
    // wins.
    for (const std::string& name : ListDir(out.path())) {
        if (name.size() > 4 && name.substr(name.size() - 4) == ".deb") {
            deb = out.path() + "/" + name;
        }
    }
    ASSERT_FALSE(deb.empty()) << built.out;
    // The package name must begin with this name followed by dpkg's underscore separator before
    // the version.
    EXPECT_NE(deb.find("dustline-mod-manager_"), std::string::npos);

    // dpkg-deb -c prints one tar-style line per entry with the path last. That is why each path is
    // matched between a space and a newline, and why folders carry a trailing slash.
    auto listing = RunProgram(dpkg_deb, {"-c", deb});
    ASSERT_EQ(listing.status, 0) << listing.err;
    std::vector<std::string> expected = {
        "./usr/share/applications/io.github.dustline.modmanager.desktop",
        "./usr/share/metainfo/io.github.dustline.modmanager.metainfo.xml",
        "./opt/dustline-mod-manager/dln_hub_start",
        "./opt/dustline-mod-manager/kit_deploy",
        "./opt/dustline-mod-manager/kit_relay",
        "./opt/dustline-mod-manager/languages/english.lng",
        "./opt/dustline-mod-manager/languages/russian.lng",
        "./opt/dustline-mod-manager/images/logos/mm_logo.png",
        "./opt/dustline-mod-manager/images/toolbar/MainSetup.png",
        "./opt/dustline-mod-manager/images/buttons/ok/down.png",
        "./opt/dustline-mod-manager/help/h_english.pdf",
        "./opt/dustline-mod-manager/help/h_russian.pdf",
        "./opt/dustline-mod-manager/installed/configs/",
    };
    // One icon per hicolor size, seven in all, each under the dln_hub name that the desktop
    // entry's Icon line uses.
    for (const char* size : {"16x16", "24x24", "32x32", "48x48", "64x64", "128x128", "256x256"}) {
        expected.push_back(std::string("./usr/share/icons/hicolor/") + size + "/apps/dln_hub.png");
    }
    // The manager program is in the package once the build has it.
    if (Exists(dln::test::BinDir() + "/dln_hub")) {
        expected.push_back("./opt/dustline-mod-manager/dln_hub");
    }
    for (const std::string& path : expected) {
        EXPECT_NE(listing.out.find(" " + path + "\n"), std::string::npos) << "missing " << path;
    }
    // The picture sources and the build's review sheet stay out of the package.
    EXPECT_EQ(listing.out.find(".svg"), std::string::npos);
    EXPECT_EQ(listing.out.find("contact_sheet"), std::string::npos);

    // -f prints only the named control field, so each dependency is searched within the Depends
    // line.
    auto depends = RunProgram(dpkg_deb, {"-f", deb, "Depends"});
    for (const char* package : {"p7zip-full", "xdg-utils", "shared-mime-info"}) {
        EXPECT_NE(depends.out.find(package), std::string::npos) << depends.out;
    }
}

} // namespace
