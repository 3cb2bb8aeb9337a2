// The patch installer's flow without a window: macros, the build check, the
// programs run before and after, and the copies with their questions.

#include "patcher/patch_flow.h"
#include "updater/patch_fixture.h"

#include "common/message_box.h"
#include "platform/user_dirs.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

// Declared for posix_spawn, which takes the environment to hand to the child.
extern char** environ;

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using patcher::DeltaApplyFlow;
using patcher::ExpandPathMacros;

// Stands in for the window. It keeps the caption, each status and each progress position in order
// so tests can compare them. LoadLogo succeeds only when the file exists.
class RecordingView : public patcher::PatchView {
public:
    void SetCaption(const std::string& text) override { caption = text; }
    bool LoadLogo(const std::string& file) override { return Exists(file); }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void SetProgressMaximum(int value) override { maximum = value; }
    void SetProgressPosition(int position) override { positions.push_back(position); }
    // These tests have no event loop, so there is nothing to process.
    void ProcessEvents() override {}

    std::string caption;
    std::vector<std::string> statuses;
    int maximum = 0;
    std::vector<int> positions;
};

// Answers the boxes in the test's own process: the question and each answer
// are recorded, and a hook may change the world before answering.
class ScriptedPresenter : public MessageBoxPresenter {
public:
    // Registers itself as the process-wide presenter for its lifetime and unregisters on
    // destruction. As a fixture member, one presenter serves each test.
    ScriptedPresenter() { SetMessageBoxPresenter(this); }
    ~ScriptedPresenter() override { SetMessageBoxPresenter(nullptr); }
    int Show(const std::string&, const std::string& text, int, int buttons) override {
        // Answers are used in order; once the list runs out, DefaultAnswer picks one from the
        // buttons, so a test lists only the answers it cares about. next is already advanced when
        // the hook runs.
        int answer = next < answers.size() ? answers[next++] : DefaultAnswer(buttons);
        if (hook) {
            hook(text);
        }
        // Each box adds one line of the form "text -> answer", the form the expected logs are
        // written in.
        log += text + " -> " + std::string(AnswerName(answer)) + "\n";
        return answer;
    }
    std::vector<int> answers;
    std::size_t next = 0;
    std::function<void(const std::string&)> hook;
    std::string log;
};

class PatchFlowTest : public ::testing::Test {
protected:
    // DLN_ANSWERS is removed so that a value left in the environment cannot reach these in-process
    // runs.
    void SetUp() override {
        ::unsetenv("DLN_ANSWERS");
        // The installed hub is build 143, which the reqbuildn checks compare against.
        fs::copy_file(HubProbe(143), box.manager() + "dln_hub");
        folder = box.root() + "/patch/";
    }
    // Lays out the patch, runs the flow through its five ticks with answers.
    std::string Run(const PatchSpec& spec, std::vector<int> answers) {
        WritePatchFolder(folder, spec);
        presenter.answers = std::move(answers);
        DeltaApplyFlow flow(view, folder);
        // A refusal at start ends the run with only the boxes shown so far.
        if (!flow.FormCreate()) {
            return presenter.log;
        }
        // Every tick but the last must report not done, and the last must report done. A change to
        // kPrepareTicks, or to when applying finishes, shows up here.
        for (int tick = 1; tick < DeltaApplyFlow::kPrepareTicks; ++tick) {
            EXPECT_FALSE(flow.PrepareTimerTimer());
        }
        EXPECT_TRUE(flow.PrepareTimerTimer());
        return presenter.log;
    }
    std::string M() const { return box.manager(); }

    Sandbox box;
    std::string folder;
    RecordingView view;
    ScriptedPresenter presenter;
};

// Here the line breaks are real CR LF, unlike the escaped form in the answered run.
const char* const kAsk = "Apply patch 1.5?\r\nThe mod manager must be closed.\r\n -> yes\n";
const char* const kDone = "Patch 1.5 has been applied. -> ok\n";
const char* const kFailed = "Patch 1.5 could not be applied. -> ok\n";

TEST_F(PatchFlowTest, ExpandPathMacros) {
    struct Case {
        std::string path;
        std::string expanded;
    };
    // A macro matches without regard to case, and everything after it is lowercased. A path with
    // no leading macro, a macro in the middle and the empty path all pass unchanged.
    const Case cases[] = {
        {"$mmp$Images\\Logo.PNG", M() + "images\\logo.png"},
        {"$MMP$dln_hub", M() + "dln_hub"},
        {"$winpersonal$My Games\\x.cfg", platform::documents_dir() + "my games\\x.cfg"},
        {"$windir$System\\A.DLL", platform::windows_dir() + "system\\a.dll"},
        {"$windesktop$Note.TXT", platform::desktop_dir() + "note.txt"},
        {"$winappdata$Dustline\\B.ini", platform::config_home() + "dustline\\b.ini"},
        {"C:\\Games\\Keep.Case", "C:\\Games\\Keep.Case"},
        {"images\\$mmp$x", "images\\$mmp$x"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ExpandPathMacros(c.path), c.expanded);
    }
}

// Destinations come out lowercased, yet the existing Images/Logo.png is overwritten and the
// statuses name its real path, so copies find existing names regardless of case.
TEST_F(PatchFlowTest, CopiesToMacroDestinationsWithoutRegardToCase) {
    fs::create_directories(M() + "Images");
    WriteFile(M() + "Images/Logo.png", "old");
    fs::create_directories(platform::documents_dir() + "My Games");
    PatchSpec spec;
    spec.patch_ini = "[general]\r\nupdateversion=1.5\r\nreqbuildn=143\r\nfilesindex=2\r\n"
                     "[files]\r\nfile_1=$mmp$Images\\Logo.PNG\r\n"
                     "file_2=$winpersonal$My Games\\x.cfg\r\n";
    spec.files = {{"file1.dat", "logo"}, {"file2.dat", "cfg"}};
    EXPECT_EQ(Run(spec, {idYes, idOK}), std::string(kAsk) + kDone);
    EXPECT_EQ(ReadFile(M() + "Images/Logo.png"), "logo");
    EXPECT_EQ(ReadFile(platform::documents_dir() + "My Games/x.cfg"), "cfg");
    EXPECT_EQ(view.caption, "Patch 1.5");
    // The maximum is the number of files, here two.
    EXPECT_EQ(view.maximum, 2);
    // Positions run 0 to 5 while preparing, go back to 0 for applying, then step 0, 1, 2 as the
    // two files are copied.
    EXPECT_EQ(view.positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 0, 1, 2}));
    EXPECT_EQ(view.statuses,
              (std::vector<std::string>{"Preparing the patch...", "Applying the patch...",
                                        "Copying Logo.png to " + M() + "Images/Logo.png",
                                        "Copying x.cfg to " + platform::documents_dir() +
                                            "My Games/x.cfg"}));
    // Each file was replaced through a temporary file that is gone again.
    EXPECT_EQ(ListDir(M() + "Images"), std::vector<std::string>{"Logo.png"});
}

TEST_F(PatchFlowTest, BuildChecksAndFileMask) {
    struct Case {
        const char* what;
        std::string general;
        std::string log;
        bool copied;
    };
    // Without reqbuildn the patch counts as made for build 100, which is not the installed 143;
    // reqbuildn=-1 accepts any build.
    const std::vector<Case> cases = {
        {"the build the patch needs", "reqbuildn=143\r\n", std::string(kAsk) + kDone, true},
        {"any build", "reqbuildn=-1\r\n", std::string(kAsk) + kDone, true},
        {"no reqbuildn means build 100", "",
         std::string(kAsk) + "This patch is for another build of the mod manager. -> ok\n" +
             kFailed,
         false},
        {"another build", "reqbuildn=150\r\n",
         std::string(kAsk) + "This patch is for another build of the mod manager. -> ok\n" +
             kFailed,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from nothing: no patch folder, no earlier copy or before mark, an empty
        // log and the first answer.
        fs::remove_all(folder);
        fs::remove(M() + "a.txt");
        fs::remove(M() + "before.txt");
        presenter.log.clear();
        presenter.next = 0;
        PatchSpec spec;
        // filesmask names the sources, so file_1 reads data_1.bin instead of the default
        // file1.dat.
        spec.patch_ini =
            "[general]\r\nupdateversion=1.5\r\nfilesindex=1\r\nfilesmask=data_%d.bin\r\n" +
            c.general + "[run]\r\nbefore=before.sh\r\n[files]\r\nfile_1=$mmp$A.TXT\r\n";
        spec.files = {{"data_1.bin", "a"}};
        spec.run = {{"before.sh", "#!/bin/sh\necho before > \"" + M() + "before.txt\"\n"}};
        // Only yes is scripted; the ok boxes that follow are answered by DefaultAnswer.
        EXPECT_EQ(Run(spec, {idYes}), c.log);
        EXPECT_EQ(Exists(M() + "a.txt"), c.copied);
        // The before script runs only after the build check passes, so its mark follows the copy.
        EXPECT_EQ(Exists(M() + "before.txt"), c.copied);
    }
}

TEST_F(PatchFlowTest, NoAtTheQuestionTouchesNothing) {
    PatchSpec spec;
    spec.patch_ini = "[general]\r\nupdateversion=1.5\r\nreqbuildn=143\r\nfilesindex=1\r\n"
                     "[files]\r\nfile_1=$mmp$a.txt\r\n";
    spec.files = {{"file1.dat", "a"}};
    // Declining writes nothing and shows no final notice.
    EXPECT_EQ(Run(spec, {idNo}), "Apply patch 1.5?\r\nThe mod manager must be closed.\r\n -> no\n");
    EXPECT_FALSE(Exists(M() + "a.txt"));
}

TEST_F(PatchFlowTest, FailedCopiesAskAbortRetryIgnore) {
    WriteFile(M() + "keep.txt", "old");
    PatchSpec spec;
    // file_1 goes into a missing folder, and file_2 has a source but no [files] entry. file_3's
    // entry exists but file3.dat does not, and file_4 copies normally.
    spec.patch_ini = "[general]\r\nupdateversion=1.5\r\nreqbuildn=143\r\nfilesindex=4\r\n"
                     "[run]\r\nafter=after.sh\r\n"
                     "[files]\r\nfile_1=$mmp$missing\\a.txt\r\nfile_3=$mmp$keep.txt\r\n"
                     "file_4=$mmp$d.txt\r\n";
    spec.files = {{"file1.dat", "a"}, {"file2.dat", "b"}, {"file4.dat", "d"}};
    spec.run = {{"after.sh", "#!/bin/sh\necho after > \"" + M() + "after.txt\"\n"}};
    // A missing folder and a missing entry are both reported with an empty path between the
    // quotes.
    const std::string missing = "Could not copy the file to \"\". -> ";
    const std::string keep = "Could not copy the file to \"" + M() + "keep.txt\". -> ";

    // Retry after the folder appeared copies; a missing entry and a missing
    // source are ignored; the file in place stays whole.
    presenter.hook = [&](const std::string& text) {
        // next has moved past the current answer when the hook runs, so next == 3 means the second
        // box for file_1. The folder appears there, and the retry that box answers succeeds.
        if (text.find("Could not copy") != std::string::npos && presenter.next == 3) {
            fs::create_directories(M() + "missing");
        }
    };
    // The boxes come in order: file_1 twice, the missing file_2 entry, then file_3's missing
    // source.
    EXPECT_EQ(Run(spec, {idYes, idRetry, idRetry, idIgnore, idIgnore, idOK}),
              kAsk + missing + "retry\n" + missing + "retry\n" + missing + "ignore\n" + keep +
                  "ignore\n" + kDone);
    EXPECT_EQ(ReadFile(M() + "missing/a.txt"), "a");
    // The failed copy from a missing source leaves the destination as it was.
    EXPECT_EQ(ReadFile(M() + "keep.txt"), "old");
    EXPECT_EQ(ReadFile(M() + "d.txt"), "d");
    EXPECT_TRUE(Exists(M() + "after.txt"));

    // Abort stops applying: nothing after it is copied or run.
    fs::remove_all(M() + "missing");
    // Results, patch folder, log, answer position and hook are reset so the same spec runs again
    // from the start.
    fs::remove(M() + "d.txt");
    fs::remove(M() + "after.txt");
    fs::remove_all(folder);
    presenter.log.clear();
    presenter.next = 0;
    presenter.hook = nullptr;
    // Abort is given at the first box for file_1.
    EXPECT_EQ(Run(spec, {idYes, idAbort, idOK}), kAsk + missing + "abort\n" + kFailed);
    EXPECT_FALSE(Exists(M() + "d.txt"));
    EXPECT_FALSE(Exists(M() + "after.txt"));
}

TEST_F(PatchFlowTest, ReplacesARunningProgram) {
    // A running program cannot be written in place (ETXTBSY); it can be replaced.
    fs::copy_file("/bin/sleep", M() + "worker");
    std::string program = M() + "worker";
    char seconds[] = "30";
    char* argv[] = {program.data(), seconds, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // The pause lets the child start running the copied program, so the file is in use when the
    // patch replaces it.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    PatchSpec spec;
    spec.patch_ini = "[general]\r\nupdateversion=1.5\r\nreqbuildn=143\r\nfilesindex=1\r\n"
                     "[files]\r\nfile_1=$mmp$worker\r\n";
    spec.files = {{"file1.dat", "the new program"}};
    // No copy question is asked: replacing the running program succeeds on the first try.
    EXPECT_EQ(Run(spec, {idYes, idOK}), std::string(kAsk) + kDone);
    EXPECT_EQ(ReadFile(M() + "worker"), "the new program");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST_F(PatchFlowTest, StartRefusals) {
    // No system folder beside the program: the fixed text, nothing else.
    {
        RecordingView v;
        // Nothing is laid out in this folder, so the flow refuses before any caption is set.
        DeltaApplyFlow flow(v, box.root() + "/elsewhere/");
        EXPECT_FALSE(flow.FormCreate());
        EXPECT_EQ(presenter.log, "System Error! Wrong work folder! -> ok\n");
        EXPECT_TRUE(v.caption.empty());
    }
    presenter.log.clear();
    PatchSpec spec;
    spec.patch_ini = "[general]\r\nupdateversion=1.5\r\n";
    // Without the logo the flow also refuses, and its message names logo.png.
    spec.logo = false;
    WritePatchFolder(folder, spec);
    DeltaApplyFlow flow(view, folder);
    EXPECT_FALSE(flow.FormCreate());
    EXPECT_NE(presenter.log.find("logo.png"), std::string::npos) << presenter.log;
}

} // namespace
} // namespace dln::test
