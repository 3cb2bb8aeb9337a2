// First start of the packaged manager: the user's manager folder is laid out
// from the read-only installed copy, recorded in the registry, and the launcher
// then becomes that folder's dln_hub.

#include "first_run.h"

#include "common/environment.h"
#include "platform/registry.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using dln::desktop::FirstRunError;
using dln::desktop::LayOutManagerFolder;
using dln::test::Exists;
using dln::test::ReadFile;
using dln::test::WriteFile;

// SetUp builds a fake installed copy under the temporary folder's opt/. It holds three programs,
// three data files and an empty cashe folder. The user folder home/manager/ is not created here;
// each test lets LayOutManagerFolder make it.
class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        WriteFile(shipped() + "dln_hub", "program");
        WriteFile(shipped() + "kit_deploy", "program");
        WriteFile(shipped() + "dln_hub_start", "launcher");
        WriteFile(shipped() + "languages/english.lng", "[lng_data]\n");
        WriteFile(shipped() + "images/logos/mm_logo.png", "png");
        WriteFile(shipped() + "help/h_english.pdf", "%PDF-");
        // An empty shipped folder checks that folders are recreated in the user folder rather than
        // linked.
        fs::create_directories(shipped() + "cashe");
    }
    std::string shipped() const { return dir_.path() + "/opt/"; }
    std::string user() const { return dir_.path() + "/home/manager/"; }

    dln::test::TempDir dir_;
};

TEST_F(LayoutTest, LinksEveryShippedFileAndMakesTheWritableFolders) {
    // The third argument names the launcher, which must be left out of the user folder.
    auto result = LayOutManagerFolder(shipped(), user(), "dln_hub_start");
    // Six shipped files minus the launcher gives 5 links.
    EXPECT_EQ(result.linked, 5);
    for (const char* file : {"dln_hub", "kit_deploy", "languages/english.lng",
                             "images/logos/mm_logo.png", "help/h_english.pdf"}) {
        SCOPED_TRACE(file);
        ASSERT_TRUE(fs::is_symlink(user() + file));
        // equivalent resolves the link, so each link must point at the shipped file itself, not at
        // a copy.
        EXPECT_TRUE(fs::equivalent(user() + file, shipped() + file));
    }
    EXPECT_FALSE(Exists(user() + "dln_hub_start")) << "the launcher is no part of the folder";
    // cashe comes from the shipped copy while the others are not shipped at all. Every one must be
    // a real folder the user can write to.
    for (const char* folder :
         {"cashe", "installed/configs", "installed/uninstalls", "installed/rbackups", "backups"}) {
        SCOPED_TRACE(folder);
        EXPECT_TRUE(fs::is_directory(user() + folder));
        EXPECT_FALSE(fs::is_symlink(user() + folder)) << "must be the user's own, writable";
    }
    // Data folders are real folders too, so the user may add a language or a tool.
    EXPECT_FALSE(fs::is_symlink(user() + "languages"));
}

TEST_F(LayoutTest, RepeatingChangesNothingAndKeepsTheUsersOwnFiles) {
    // A user file sitting where a link would go before the first layout must survive both runs.
    WriteFile(user() + "languages/english.lng", "my own translation");
    WriteFile(user() + "settings.ini", "[general]\n");
    LayOutManagerFolder(shipped(), user(), "dln_hub_start");
    auto again = LayOutManagerFolder(shipped(), user(), "dln_hub_start");
    // On an unchanged installed copy the second run reports no work, in both counts.
    EXPECT_EQ(again.linked, 0);
    EXPECT_EQ(again.removed, 0);
    EXPECT_EQ(ReadFile(user() + "languages/english.lng"), "my own translation");
    EXPECT_FALSE(fs::is_symlink(user() + "languages/english.lng"));
    EXPECT_EQ(ReadFile(user() + "settings.ini"), "[general]\n");
}

TEST_F(LayoutTest, FollowsAnUpgradeOfTheInstalledCopy) {
    LayOutManagerFolder(shipped(), user(), "dln_hub_start");
    fs::remove(shipped() + "help/h_english.pdf");
    WriteFile(shipped() + "help/h_russian.pdf", "%PDF-");
    // A link the user made to somewhere else is theirs, even when it dangles.
    fs::create_symlink(dir_.path() + "/elsewhere", user() + "help/mine.pdf");

    auto result = LayOutManagerFolder(shipped(), user(), "dln_hub_start");
    // One new shipped file (h_russian.pdf) gives one link, and the link to the deleted
    // h_english.pdf counts as the one removal.
    EXPECT_EQ(result.linked, 1);
    EXPECT_EQ(result.removed, 1);
    EXPECT_FALSE(Exists(user() + "help/h_english.pdf"));
    EXPECT_TRUE(fs::is_symlink(user() + "help/h_russian.pdf"));
    // A link pointing outside the shipped copy is neither removed nor counted.
    EXPECT_TRUE(fs::is_symlink(user() + "help/mine.pdf"));
}

TEST_F(LayoutTest, FailuresAreReportedNotHalfDone) {
    // Called without a launcher name. A missing source must throw before the user folder is
    // created.
    EXPECT_THROW(LayOutManagerFolder(dir_.path() + "/missing", user()), FirstRunError);
    EXPECT_FALSE(Exists(user())) << "nothing laid out from a missing copy";

    WriteFile(dir_.path() + "/file", "in the way");
    // A regular file as parent makes the folder impossible to create, which must also surface as
    // FirstRunError.
    EXPECT_THROW(LayOutManagerFolder(shipped(), dir_.path() + "/file/manager"), FirstRunError);
}

TEST(PrepareManagerFolder, UsesTheDefaultFolderAndRecordsIt) {
    dln::test::Sandbox sandbox;
    // No recorded manager folder, so PrepareManagerFolder falls back to the default under the
    // sandbox home.
    sandbox.SetMachineValues({}); // a user who never ran the manager
    const std::string shipped = sandbox.root() + "/opt/";
    WriteFile(shipped + "dln_hub", "program");

    const std::string folder = dln::desktop::PrepareManagerFolder(shipped);
    // sandbox.home() ends with a slash, and the returned folder ends with one too.
    EXPECT_EQ(folder, sandbox.home() + ".local/share/QOX/Dustline Skin Manager/");
    EXPECT_TRUE(fs::is_symlink(folder + "dln_hub"));
    // The chosen folder is written as "dir" under kManagerKey in the LocalMachine root, so the
    // next start finds it.
    EXPECT_EQ(dln::platform::RegistryStore().read_string(dln::platform::RootKey::LocalMachine,
                                                         dln::kManagerKey, "dir"),
              folder);
    // GetDLN_SMPath must read back the same folder that was recorded.
    EXPECT_EQ(dln::GetDLN_SMPath(), folder);
}

TEST(PrepareManagerFolder, KeepsTheFolderTheRegistryNames) {
    // The default sandbox already records sandbox.manager() as the folder, so no default is chosen
    // here.
    dln::test::Sandbox sandbox; // names sandbox.manager()
    const std::string shipped = sandbox.root() + "/opt/";
    WriteFile(shipped + "dln_hub", "program");
    WriteFile(sandbox.manager() + "settings.ini", "[interface]\nmodernstyle=0\n");

    EXPECT_EQ(dln::desktop::PrepareManagerFolder(shipped), sandbox.manager());
    EXPECT_TRUE(fs::is_symlink(sandbox.manager() + "dln_hub"));
    // Existing user settings are left untouched while links are added beside them.
    EXPECT_EQ(ReadFile(sandbox.manager() + "settings.ini"), "[interface]\nmodernstyle=0\n");
}

// The real launcher, installed beside a stand-in manager program.
TEST(Launcher, SetsUpTheFolderThenRunsTheManagerFromIt) {
    dln::test::Sandbox sandbox;
    sandbox.SetMachineValues({});
    const std::string shipped = sandbox.root() + "/opt/";
    fs::create_directories(shipped);
    // The launcher is run from the fake opt folder, so that folder serves as the installed copy it
    // lays out.
    fs::copy_file(dln::test::BinDir() + "/dln_hub_start", shipped + "dln_hub_start");
    WriteFile(shipped + "dln_hub", "#!/bin/sh\necho \"manager in $(pwd) with $*\"\n");
    ::chmod((shipped + "dln_hub").c_str(), 0755);

    auto r = dln::test::RunProgram(shipped + "dln_hub_start", {"--flag"});
    const std::string folder = sandbox.home() + ".local/share/QOX/Dustline Skin Manager";
    EXPECT_EQ(r.status, 0) << r.err;
    // pwd prints no trailing slash, hence the folder string without one. "--flag" arrives
    // unchanged.
    EXPECT_EQ(r.out, "manager in " + folder + " with --flag\n");
    EXPECT_TRUE(fs::is_directory(folder + "/installed/configs"));
    // The launcher itself is not linked into the user folder.
    EXPECT_FALSE(Exists(folder + "/dln_hub_start"));
}

TEST(Launcher, SaysWhyWhenTheFolderCannotBeMade) {
    dln::test::Sandbox sandbox;
    // The recorded folder lies under "blocked", which is then made a regular file, so no folder
    // can be created there.
    sandbox.SetMachineValues(
        {{"Software\\QOX\\soft\\dln_skinmanager", {{"dir", sandbox.root() + "/blocked/manager"}}}});
    WriteFile(sandbox.root() + "/blocked", "a file where a folder should be");
    const std::string shipped = sandbox.root() + "/opt/";
    fs::create_directories(shipped);
    fs::copy_file(dln::test::BinDir() + "/dln_hub_start", shipped + "dln_hub_start");

    auto r = dln::test::RunProgram(shipped + "dln_hub_start", {});
    // The launcher reports the failure with exit status 1 and a reason on stderr, instead of
    // starting the manager.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot set up the mod manager folder"), std::string::npos) << r.err;
}

} // namespace
