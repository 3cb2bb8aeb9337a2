// The removal flow in-process, with a recording view and message boxes
// answered from a list, on uninstall files written as the installer writes
// them: what it shows, asks, runs and leaves on disk.

#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "installer/package_fixture.h"
#include "modscript/generated_files.h"
#include "modscript/script_state.h"
#include "testkit/recording_presenter.h"
#include "uninstaller/revert_flow.h"
#include "uninstaller/uninstall_fixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using uninstaller::KitRevertFlow;

// Stands in for the window: it keeps the caption, every status line and every folder asked to be
// opened, and counts terminations and cancel offers so the tests can check them after a run.
class FakeView : public uninstaller::RevertView {
public:
    void SetCaption(const std::string& text) override { caption = text; }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    // The hook fires only while the cancel button is shown, so a test's on_running_events acts
    // only during the stretch in which the flow offers cancelling, not during the ticks before or
    // after.
    void ProcessEvents() override {
        if (cancel_shown && on_running_events) {
            on_running_events();
        }
    }
    // Only showings are counted, so hiding the button again does not add an offer; the cancel test
    // relies on this to expect exactly one offer.
    void ShowCancel(bool shown) override {
        cancel_shown = shown;
        cancel_offers += shown ? 1 : 0;
    }
    void OpenFolder(const std::string& folder) override { opened.push_back(folder); }
    void Terminate() override { ++terminates; }

    std::string caption;
    std::vector<std::string> statuses;
    std::vector<std::string> opened;
    int terminates = 0, cancel_offers = 0;
    bool cancel_shown = false;
    std::function<void()> on_running_events; // what the player does while the script runs
};

// Passed as a format argument where the messages expect a line break; Failed supplies it twice
// around the reason.
const std::string kBreak = "\r\n";

// A default record except for the Uninstallable flag; the refusal cases expect message 48 from it,
// or no box at all when silent.
ModSpec NotUninstallable() {
    ModSpec mod;
    mod.uninstallable = false;
    return mod;
}

// Lets a case put an arbitrary ModID into the record, such as one with "../" or an empty one,
// which the flow must refuse with message 58.
ModSpec WithID(const std::string& id) {
    ModSpec mod;
    mod.id = id;
    return mod;
}

// Members are public so the lambdas in the case tables can call the file helpers on the fixture
// they are given.
class RevertFlowTest : public ::testing::Test {
public: // the case tables prepare their files through these
    void SetUp() override { Fresh(); }
    // A new sandbox, view, flow and box list.
    void Fresh() {
        // The old flow is dropped before the sandbox and view are replaced, and a new one is built
        // on the reset view; view is a member, so its address stays the same across calls.
        flow.reset();
        box.reset();
        box = std::make_unique<Sandbox>();
        box->InstallPrograms({});
        // Data/Trucks must exist for InstallWithBackup, and it is why "Data" shows up in the
        // game-folder listing of the overwrite test.
        fs::create_directories(G() + "Data/Trucks");
        // Boxes and queued answers are cleared so nothing from an earlier case leaks into the next
        // one's expectations.
        presenter.boxes.clear();
        presenter.answers.clear();
        view = FakeView();
        flow = std::make_unique<KitRevertFlow>(view);
    }
    std::string M() const { return box->manager(); }
    std::string G() const { return box->game(); }
    std::string Script() const { return M() + "installed/uninstalls/uninstall_TestMod.mmst"; }
    std::string Restore() const { return M() + "installed/rbackups/rb_TestMod.mmst"; }
    std::string Index() const { return M() + "installed/rbackups/rb_TestMod.bcp"; }
    std::string Backups() const { return M() + "backups/TestMod"; }

    // The state an installation with backups leaves: one added file, one
    // overwritten file with its backup, the record, script, restore file and index.
    void InstallWithBackup(const ModSpec& mod = {}) {
        WriteFile(G() + "Data/a.txt", "mod a");
        WriteFile(G() + "Data/Trucks/truck01.dds", "mod truck");
        WriteFile(Backups() + "/bp_0.mmbp", "original truck");
        WriteRecord(*box, mod);
        // The truck is deleted under a differently cased name, then the included restore copy
        // writes the backup back and deletes it; the net result is a.txt gone and truck01.dds
        // holding "original truck".
        WriteFile(
            Script(),
            Crlf({"unit uninstall_TestMod;", "begin", "tDeleteFile ('" + G() + "Data\\a.txt');",
                  "tDeleteFile ('" + G() + "DATA\\trucks\\TRUCK01.dds');",
                  "tDeleteFile ('" + Index() + "');", "{$I rb_TestMod.mmst};", "end."}));
        WriteFile(Restore(), Crlf({"tCopyFileEx('" + Backups() + "/bp_0.mmbp', '" + G() +
                                       "DATA\\trucks\\TRUCK01.dds', [pcfOverwrite]);",
                                   "tDeleteFile('" + Backups() + "/bp_0.mmbp');"}));
        // The script deletes this index itself, which is why ExpectRecordsGone can require it
        // gone.
        WriteFile(Index(), "[backup]\r\nindex=1\r\n");
    }
    // An uninstall script of these lines between the heading and "end.".
    void WriteScript(std::initializer_list<std::string> body) {
        // Lines end in CRLF, as in the files the installer writes.
        std::string text = "unit uninstall_TestMod;\r\nbegin\r\n";
        for (const auto& line : body) {
            text += line + "\r\n";
        }
        WriteFile(Script(), text + "end.\r\n");
    }
    // Replaces the record the request names (whatever ModID it holds).
    void WriteRecordOnly(const ModSpec& mod) {
        // It writes to the path Run names by default, so the request still points at this file
        // whatever ModID the new record holds.
        WriteRecord(*box, mod, M() + "installed/configs/TestMod.uncnf");
    }
    // The whole run: request, record, two ticks.
    void Run(bool silent, const std::string& record = {}) {
        // FormCreate refusing means the flow ended before any tick. Otherwise the first tick does
        // nothing and returns false, and the second does the removal, returns true and ends the
        // program.
        const std::string file = record.empty() ? M() + "installed/configs/TestMod.uncnf" : record;
        if (!flow->FormCreate(WriteRemovalRequest(*box, file, silent))) {
            EXPECT_TRUE(flow->Terminated());
            return;
        }
        EXPECT_FALSE(flow->WaitTimerTimer());
        EXPECT_TRUE(flow->WaitTimerTimer());
        EXPECT_TRUE(flow->Terminated());
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> out;
        for (const auto& b : presenter.boxes) {
            out.push_back(b.text);
        }
        return out;
    }
    // Message 4 is filled with the mod name, two breaks and the reason text; below, reason 5 is
    // used for scripts that fail to compile or files that are missing, and 6 for a run-time error.
    std::string Failed(int reason) const {
        return Format(GetMessageString(4), {"Test Mod", kBreak, kBreak, GetMessageString(reason)});
    }
    // The record, script, restore file, index and the backups folder must all go; a leftover here
    // would keep the mod looking installed.
    void ExpectRecordsGone() {
        EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
        EXPECT_FALSE(Exists(Script()));
        EXPECT_FALSE(Exists(Restore()));
        EXPECT_FALSE(Exists(Index()));
        EXPECT_FALSE(Exists(Backups()));
    }

    RecordingPresenter presenter;
    FakeView view;
    std::unique_ptr<Sandbox> box;
    std::unique_ptr<KitRevertFlow> flow;
};

TEST_F(RevertFlowTest, RemovalWithBackupsPutsTheOriginalBack) {
    for (bool silent : {false, true}) {
        SCOPED_TRACE(silent);
        Fresh();
        InstallWithBackup();
        KitRevertFlow& f = *flow;
        ASSERT_TRUE(f.FormCreate(
            WriteRemovalRequest(*box, M() + "installed/configs/TestMod.uncnf", silent)));
        // Removing the request file is how FormCreate marks it as used; every refusal case below
        // therefore drops only this one path from its manager snapshot.
        EXPECT_FALSE(Exists(M() + "cashe/prm_test.mup")) << "the request is used up";
        EXPECT_EQ(ApplicationTitle(), GetLocalString("modoperation", 1));
        EXPECT_EQ(view.caption, Format(GetLocalString("modoperation", 4), {"Test Mod"}));
        // The first tick returns false, and no box is shown until the second tick.
        EXPECT_FALSE(f.WaitTimerTimer());
        EXPECT_TRUE(presenter.boxes.empty()) << "nothing happens before the second tick";
        EXPECT_TRUE(f.WaitTimerTimer());
        EXPECT_TRUE(f.Terminated());

        EXPECT_FALSE(Exists(G() + "Data/a.txt"));
        EXPECT_EQ(ReadFile(G() + "Data/Trucks/truck01.dds"), "original truck");
        ExpectRecordsGone();
        // The restore copy must overwrite in place, leaving no second file beside truck01.dds.
        EXPECT_EQ(ListDir(G() + "Data/Trucks"), std::vector<std::string>{"truck01.dds"})
            << "the restore copy leaves no temporary file";
        // Three status lines in order: the generic operation text, message 59 naming the mod, then
        // message 13.
        EXPECT_EQ(view.statuses,
                  (std::vector<std::string>{GetLocalString("modoperation", 0),
                                            Format(GetMessageString(59), {"Test Mod"}),
                                            GetMessageString(13)}));
        if (silent) {
            EXPECT_TRUE(presenter.boxes.empty());
        } else {
            // With no answers queued, the question still lets the removal go on, as the second box
            // and the restored truck show.
            ASSERT_EQ(presenter.boxes.size(), 2u);
            EXPECT_EQ(presenter.boxes[0].text,
                      Format(GetMessageString(10), {"Test Mod", 2, 5, "Tester"}));
            EXPECT_EQ(presenter.boxes[0].kind, mbQuestion);
            EXPECT_EQ(presenter.boxes[0].buttons, mbYesNo);
            EXPECT_EQ(presenter.boxes[1].text, Format(GetMessageString(12), {"Test Mod"}));
            EXPECT_EQ(presenter.boxes[1].kind, mbInformation);
            EXPECT_EQ(presenter.boxes[1].buttons, mbOK);
        }
    }
}

// What the installer's own generator writes is what the uninstaller runs.
TEST_F(RevertFlowTest, FilesOfTheInstallersGeneratorAreUndone) {
    WriteFile(G() + "Data/It's here.txt", "original");
    modscript::ScriptRunState state;
    state.config.SetModID("TestMod");
    state.config.SetModName("Test Mod");
    state.config.SetUninstallable(true);
    state.do_backup = true;
    // Named with a backslash and in another case than on disk, and backed up while it still holds
    // "original", before the mod bytes are written at the next step.
    const std::string overwritten = G() + "data\\It's here.txt";
    modscript::BackUpFile(state, overwritten);
    WriteFile(G() + "Data/It's here.txt", "mod");
    WriteFile(G() + "Data/new 'one'.txt", "mod");
    // A Linux name need not be UTF-8: its bytes must reach the file system as
    // they are, never read as another code page.
    const std::string latin1 = "Data/caf\xe9.txt";
    WriteFile(G() + latin1, "mod");
    state.delete_lines = {modscript::DeleteLine(overwritten),
                          modscript::DeleteLine(G() + "Data\\new 'one'.txt"),
                          modscript::DeleteLine(G() + latin1)};
    // After-code runs once the deletions are done; after.ini is not deleted by anything, so it
    // must still exist when the run ends.
    state.after_code = {"INI_WriteString('s', 'k', 'after', '" + G() + "after.ini');"};
    modscript::WriteUninstallFiles(state);
    WriteRecord(*box, {});

    Run(true);
    EXPECT_EQ(ReadFile(G() + "Data/It's here.txt"), "original");
    EXPECT_FALSE(Exists(G() + "Data/new 'one'.txt"));
    EXPECT_FALSE(Exists(G() + latin1));
    EXPECT_TRUE(Exists(G() + "after.ini"));
    ExpectRecordsGone();
    EXPECT_TRUE(presenter.boxes.empty());
}

TEST_F(RevertFlowTest, LeftoverBackupsOfferTheFolder) {
    struct Case {
        int answer;
        bool opened;
    };
    for (const Case& c : {Case{idYes, true}, Case{idNo, false}}) {
        SCOPED_TRACE(c.answer);
        Fresh();
        // Backups made by SendToBackUp with backups off: no restore file refers to them.
        WriteFile(Backups() + "/bp_0.mmbp", "kept");
        WriteFile(G() + "a.txt", "mod a");
        WriteRecord(*box, {});
        WriteScript({"tDeleteFile ('" + G() + "a.txt');"});
        presenter.answers = {idYes, c.answer};
        Run(false);

        EXPECT_FALSE(Exists(G() + "a.txt"));
        EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
        EXPECT_FALSE(Exists(Script()));
        EXPECT_EQ(ReadFile(Backups() + "/bp_0.mmbp"), "kept");
        ASSERT_EQ(presenter.boxes.size(), 2u);
        EXPECT_EQ(presenter.boxes[1].text,
                  Format(GetMessageString(12) + kBreak + GetMessageString(45), {"Test Mod"}));
        EXPECT_EQ(presenter.boxes[1].kind, mbInformation);
        EXPECT_EQ(presenter.boxes[1].buttons, mbYesNo);
        EXPECT_EQ(view.opened,
                  c.opened ? std::vector<std::string>{Backups()} : std::vector<std::string>{});
    }
}

// Every refusal ends the program and leaves every file where it was.
TEST_F(RevertFlowTest, RefusalsLeaveEverythingInPlace) {
    struct Case {
        const char* what;
        bool silent;
        std::deque<int> answers;
        std::function<void(RevertFlowTest&)> prepare;
        std::vector<std::string> boxes;
    };
    // Message 58 is the text shared by a missing or unusable record or ModID and a missing
    // request.
    const std::string missing = GetMessageString(58);
    const std::vector<Case> cases = {
        {"not uninstallable",
         false,
         {},
         [](RevertFlowTest& t) { t.WriteRecordOnly(NotUninstallable()); },
         {GetMessageString(48)}},
        {"not uninstallable, silent",
         true,
         {},
         [](RevertFlowTest& t) { t.WriteRecordOnly(NotUninstallable()); },
         {}},
        {"No to the question",
         false,
         {idNo},
         [](RevertFlowTest&) {},
         {Format(GetMessageString(10), {"Test Mod", 2, 5, "Tester"})}},
        {"SetDoBackup does not compile",
         true,
         {},
         [](RevertFlowTest& t) { t.WriteScript({"SetDoBackup(True);"}); },
         {Failed(5)}},
        {"pcfDontRegister does not compile",
         true,
         {},
         [](RevertFlowTest& t) {
             // The flag set includes pcfDontRegister, which the uninstaller's script must reject
             // at compile time, so nothing runs.
             t.WriteScript({"tCopyFileEx('a', 'b', [pcfOverwrite, pcfDontRegister]);"});
         },
         {Failed(5)}},
        {"syntax error",
         true,
         {},
         [](RevertFlowTest& t) { t.WriteScript({"tDeleteFile ("}); },
         {Failed(5)}},
        {"missing restore file",
         true,
         {},
         [](RevertFlowTest& t) { fs::remove(t.Restore()); },
         {Failed(5)}},
        {"missing uninstall script",
         true,
         {},
         [](RevertFlowTest& t) { fs::remove(t.Script()); },
         {Failed(5)}},
        {"BrakeInstall",
         false,
         {idYes},
         [](RevertFlowTest& t) {
             // Stopped after a change: what the script did is put back.
             t.WriteScript({"tDeleteFile ('" + t.G() + "Data\\a.txt');", "BrakeInstall;"});
         },
         {Format(GetMessageString(10), {"Test Mod", 2, 5, "Tester"}), GetMessageString(14)}},
        {"ModID climbing out",
         true,
         {},
         [](RevertFlowTest& t) { t.WriteRecordOnly(WithID("../TestMod")); },
         {missing}},
        {"empty ModID",
         true,
         {},
         [](RevertFlowTest& t) { t.WriteRecordOnly(WithID("")); },
         {missing}},
        // Too short to hold the Uninstallable flag: such a record reads as not uninstallable.
        {"record shorter than its config",
         false,
         {},
         [](RevertFlowTest& t) {
             // 300 zero bytes: the record is too short for the flag, so the mod reads as not
             // uninstallable and message 48 is shown.
             WriteFile(t.M() + "installed/configs/TestMod.uncnf", std::string(300, '\0'));
         },
         {GetMessageString(48)}},
        {"record missing",
         false,
         {},
         [](RevertFlowTest& t) { fs::remove(t.M() + "installed/configs/TestMod.uncnf"); },
         {missing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        InstallWithBackup();
        c.prepare(*this);
        // Snapshots are taken after prepare, so each case's own changes are the baseline, and any
        // further change by the run fails the test.
        Tree game = Snapshot(G());
        Tree manager = Snapshot(M());
        presenter.answers = c.answers;
        Run(c.silent);
        EXPECT_EQ(Texts(), c.boxes);
        EXPECT_EQ(Snapshot(G()), game);
        // Only the request is used up.
        manager.erase("cashe/prm_test.mup");
        EXPECT_EQ(Snapshot(M()), manager);
        EXPECT_TRUE(view.opened.empty());
    }
}

TEST_F(RevertFlowTest, MissingRequestIsReported) {
    // A request name with no file behind it fails at once, terminating the program with a single
    // information box.
    EXPECT_FALSE(flow->FormCreate("prm_none"));
    EXPECT_TRUE(flow->Terminated());
    EXPECT_EQ(Texts(), std::vector<std::string>{GetMessageString(58)});
    EXPECT_EQ(presenter.boxes[0].kind, mbInformation);
}

TEST_F(RevertFlowTest, RunTimeErrorPutsEverythingBackThenReports) {
    InstallWithBackup();
    // tCreateDir('') fails at run time after a.txt has been deleted, so the last line never runs;
    // the deletion must be undone and never.txt must stay.
    WriteScript({"tDeleteFile ('" + G() + "Data\\a.txt');", "tCreateDir('');",
                 "tDeleteFile ('" + G() + "never.txt');"});
    WriteFile(G() + "never.txt", "stays");
    const Tree game = Snapshot(G());
    Tree manager = Snapshot(M());
    Run(false);
    // The removal did not complete: the mod stays installed as it was.
    EXPECT_EQ(Snapshot(G()), game);
    manager.erase("cashe/prm_test.mup");
    EXPECT_EQ(Snapshot(M()), manager);
    EXPECT_EQ(Texts(), (std::vector<std::string>{
                           Format(GetMessageString(10), {"Test Mod", 2, 5, "Tester"}), Failed(6)}));
    // The failure box is an error, unlike the information boxes of the refusals.
    EXPECT_EQ(presenter.boxes.back().kind, mbError);
}

TEST_F(RevertFlowTest, CancelStopsAnEndlessScriptAndPutsEverythingBack) {
    // Three scripts that never end on their own: a busy loop, an empty repeat and a long sleep,
    // each of which Cancel must break out of.
    for (const char* loop : {"while True do;", "repeat until False;", "Sleep(600000);"}) {
        SCOPED_TRACE(loop);
        Fresh();
        InstallWithBackup();
        WriteScript({"tDeleteFile ('" + G() + "Data\\a.txt');",
                     "tCopyFileEx('" + Backups() + "/bp_0.mmbp', '" + G() +
                         "DATA\\trucks\\TRUCK01.dds', [pcfOverwrite]);",
                     loop});
        const Tree game = Snapshot(G());
        Tree manager = Snapshot(M());
        int running_events = 0;
        // Cancel comes on the fifth event pass during the run, after the delete and the copy over
        // the truck; both must be put back. Fresh replaces the view before the next iteration, so
        // a hook holding this loop's counter is not called after the counter's scope ends.
        view.on_running_events = [this, &running_events] {
            if (++running_events == 5) {
                flow->Cancel();
            }
        };
        Run(false);
        // The button is offered once and hidden again when the run stops.
        EXPECT_EQ(view.cancel_offers, 1);
        EXPECT_FALSE(view.cancel_shown);
        EXPECT_EQ(Snapshot(G()), game);
        manager.erase("cashe/prm_test.mup");
        EXPECT_EQ(Snapshot(M()), manager);
        EXPECT_EQ(Texts(), (std::vector<std::string>{
                               Format(GetMessageString(10), {"Test Mod", 2, 5, "Tester"}),
                               Format(GetMessageString(111), {"Test Mod"})}));
    }
}

// A record opened from elsewhere (a copy, through the shell bridge) removes
// the mod by its ModID: the manager's own record goes, the copy stays.
TEST_F(RevertFlowTest, RemovalWorksByModID) {
    InstallWithBackup();
    // The copy lies outside the manager folder; the removal finds the mod's own files by the ModID
    // inside it and leaves the copy itself alone.
    const std::string copy = WriteRecord(*box, {}, box->root() + "/elsewhere.uncnf");
    Run(true, copy);
    ExpectRecordsGone();
    EXPECT_TRUE(Exists(copy));
    EXPECT_EQ(ReadFile(G() + "Data/Trucks/truck01.dds"), "original truck");
}

TEST_F(RevertFlowTest, OverwriteQuestionYesAndNo) {
    struct Case {
        int answer;
        std::string left;
    };
    for (const Case& c : {Case{idYes, "new"}, Case{idNo, "old"}}) {
        SCOPED_TRACE(c.answer);
        Fresh();
        WriteRecord(*box, {});
        WriteFile(G() + "x.txt", "old");
        WriteFile(G() + "src.txt", "new");
        // A plain copy onto an existing file asks message 3 even in a silent run; No makes
        // tCopyFile return false, so the script shows 'refused' and x.txt keeps "old".
        WriteScript({"if not tCopyFile('" + G() + "src.txt', '" + G() + "x.txt') then",
                     "  ShowMessage('refused');"});
        presenter.answers = {c.answer};
        Run(true);
        EXPECT_EQ(ReadFile(G() + "x.txt"), c.left);
        const std::string asked = Format(GetMessageString(3), {G() + "x.txt"});
        std::vector<std::string> expected = {asked};
        if (c.answer == idNo) {
            expected.push_back("refused");
        }
        EXPECT_EQ(Texts(), expected);
        EXPECT_EQ(presenter.boxes[0].kind, mbWarning);
        EXPECT_EQ(presenter.boxes[0].buttons, mbYesNo);
        // Either answer leaves only the three entries, so the refused copy leaves no temporary
        // file behind.
        EXPECT_EQ(ListDir(G()), (std::vector<std::string>{"Data", "src.txt", "x.txt"}));
    }
}

TEST_F(RevertFlowTest, UninstallerFunctions) {
    WriteRecord(*box, {});
    // No manager program here: its build reads as -1, which only an open range admits.
    WriteScript({"ShowMessage(GetExtrPath);",
                 "if CheckMMVersion(-1, -1) then ShowMessage('any build');",
                 "if not CheckMMVersion(0, -1) then ShowMessage('no build 0 and up');",
                 "if tCopyFileEx('" + G() + "none', '" + G() +
                     "n', [pcfDeleteAfterInstall]) "
                     "then ShowMessage('copied') else ShowMessage('no source');"});
    Run(true);
    EXPECT_EQ(Texts(), (std::vector<std::string>{M() + "cashe/", "any build", "no build 0 and up",
                                                 "no source"}));
}

} // namespace
} // namespace dln::test
