// End to end: the real patch installer, copied into a patch folder as the
// updater does, answered through DLN_ANSWERS.

#include "updater/patch_fixture.h"

#include "common/builds.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

// Fixture for running the real installer. The manager folder holds a build-143 hub, and the patch
// needs build 143, brings the build-150 hub and has before and after scripts.
class DeltaApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({"delta_apply"});
        fs::copy_file(HubProbe(143), M() + "dln_hub");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        patch = box.root() + "/patch/";
        PatchSpec spec;
        // filesindex=3 walks file_1 to file_3. file_2 targets a NewFolder that does not exist, so
        // its copy fails and asks what to do.
        spec.patch_ini = "[general]\r\nupdateversion=1.5\r\nreqbuildn=143\r\nfilesindex=3\r\n"
                         "[run]\r\nbefore=before.sh\r\nafter=after.sh\r\n"
                         "[files]\r\nfile_1=$mmp$DLN_HUB\r\nfile_2=$mmp$NewFolder\\b.txt\r\n"
                         "file_3=$mmp$c.txt\r\n";
        spec.files = {
            {"file1.dat", ReadFile(HubProbe(150))}, {"file2.dat", "b"}, {"file3.dat", "c"}};
        // The scripts write one folder up from where they run, and the tests look for their marks
        // in the patch folder itself.
        spec.run = {{"before.sh", "#!/bin/sh\necho before > ../ran_before\n"},
                    {"after.sh", "#!/bin/sh\necho after > ../ran_after\n"}};
        WritePatchFolder(patch, spec);
        // The installer runs from a copy inside the patch folder; run from the manager folder it
        // refuses, as the last test shows.
        fs::copy_file(M() + "delta_apply", patch + "delta_applier");
    }
    void TearDown() override { ::unsetenv("DLN_ANSWERS"); }

    RunResult Apply(const std::string& program, const char* answers) {
        RunResult r = RunAnswered(answers, program, {});
        // Exit status is 0 even when the patch fails or is refused; stderr is printed if it is
        // not.
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    std::string M() const { return box.manager(); }

    Sandbox box;
    std::string patch;
};

// In the answered run, a line break inside a message appears as a backslash followed by n.
const char* const kAsk = "Apply patch 1.5?\\nThe mod manager must be closed.\\n -> yes\n";
const char* const kNotCopied = "Could not copy the file to \"\". -> ";

TEST_F(DeltaApplyTest, AppliesWithRetryAndIgnore) {
    // Answers are used in order: yes to apply, retry and then ignore for file_2, and ok to the
    // final notice.
    RunResult r = Apply(patch + "delta_applier", "yes,retry,ignore,ok");
    EXPECT_EQ(r.err, std::string(kAsk) + kNotCopied + "retry\n" + kNotCopied + "ignore\n" +
                         "Patch 1.5 has been applied. -> ok\n");
    EXPECT_EQ(GetFileBuild(M() + "dln_hub", BuildSeparators::Dot), 150);
    // The path after the macro comes out lowercased, and the failed copy leaves no folder behind.
    EXPECT_FALSE(Exists(M() + "newfolder"));
    EXPECT_EQ(ReadFile(M() + "c.txt"), "c");
    EXPECT_TRUE(Exists(patch + "ran_before"));
    EXPECT_TRUE(Exists(patch + "ran_after"));
}

TEST_F(DeltaApplyTest, AbortStopsApplying) {
    RunResult r = Apply(patch + "delta_applier", "yes,abort,ok");
    EXPECT_EQ(r.err, std::string(kAsk) + kNotCopied + "abort\n" +
                         "Patch 1.5 could not be applied. -> ok\n");
    // What was copied before stays; nothing after the abort is copied or run.
    EXPECT_EQ(GetFileBuild(M() + "dln_hub", BuildSeparators::Dot), 150);
    // file_3 comes after the abort.
    EXPECT_FALSE(Exists(M() + "c.txt"));
    EXPECT_TRUE(Exists(patch + "ran_before"));
    EXPECT_FALSE(Exists(patch + "ran_after"));
}

TEST_F(DeltaApplyTest, OutsideAPatchFolderItRefuses) {
    RunResult r = Apply(M() + "delta_apply", "");
    EXPECT_EQ(r.err, "System Error! Wrong work folder! -> ok\n");
    // Still build 143, so nothing was copied.
    EXPECT_EQ(GetFileBuild(M() + "dln_hub", BuildSeparators::Dot), 143);
}

} // namespace
} // namespace dln::test
