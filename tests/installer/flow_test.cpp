// The install flow in-process, with a recording view and message boxes
// answered from a list: what it shows, asks and leaves on disk.

#include "common/language.h"
#include "common/message_box.h"
#include "common/records.h"
#include "format/format.h"
#include "installer/install_flow.h"
#include "installer/package_fixture.h"
#include "testkit/recording_presenter.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using installer::AskTexts;
using installer::KitDeployFlow;

// Records each call the flow makes on its view: caption, statuses in order, progress, marquee,
// event and cancel-offer counts. It answers Confirm with the confirm field. Terminate is only
// counted, so tests query the flow itself for termination.
class FakeView : public installer::InstallView {
public:
    void SetCaption(const std::string& text) override { caption = text; }
    void SetStatus(const std::string& text) override { statuses.push_back(text); }
    void SetProgressMaximum(int m) override { maximum = m; }
    void SetProgressPosition(int p) override { position = p; }
    void SetMarquee() override { marquee = true; }
    // ProcessEvents is where the flow yields to the user interface, including during the script
    // run. on_events lets a test act at that moment, for example by pressing Cancel.
    void ProcessEvents() override {
        ++events;
        if (on_events) {
            on_events(*this);
        }
    }
    void ShowCancel(bool shown) override {
        cancel_shown = shown;
        // Only showings are counted, so a test can tell that Cancel was offered exactly once per
        // run.
        cancel_offers += shown ? 1 : 0;
    }
    bool Confirm(const AskTexts& texts) override {
        // The texts are kept so tests can check what the confirmation displayed.
        asked = texts;
        ++confirms;
        return confirm;
    }
    void Terminate() override { ++terminates; }

    std::string caption;
    std::vector<std::string> statuses;
    int maximum = 0, position = 0, confirms = 0, terminates = 0, events = 0, cancel_offers = 0;
    bool marquee = false, confirm = true, cancel_shown = false;
    std::function<void(FakeView&)> on_events; // what the player does while events run
    AskTexts asked;
};

// Each test gets a fresh Sandbox with the game's Data/Trucks folder, a RecordingPresenter for the
// message boxes and a flow bound to the FakeView. view is declared before flow, so it exists when
// flow is built around it. Tests that need several installations build their own Sandbox,
// presenter, view and flow per case and read boxes from that presenter.
class FlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({});
        fs::create_directories(box.game() + "Data/Trucks");
    }
    // Runs a whole installation of the package: request, two ticks.
    void Install(const PackageSpec& spec, bool silent = true) {
        // BuildPackage writes the package under the sandbox root. WriteRequest records a request
        // for it and returns the name FormCreate takes.
        std::string package = BuildPackage(box.root(), spec);
        ASSERT_TRUE(flow.FormCreate(WriteRequest(box, package, silent)));
        // The first timer tick must report false and the second true, and only after the second is
        // the flow terminated.
        EXPECT_FALSE(flow.WaitTimerTimer());
        EXPECT_TRUE(flow.WaitTimerTimer());
        EXPECT_TRUE(flow.Terminated());
    }
    std::string M() const { return box.manager(); }
    std::string G() const { return box.game(); }
    // Keeps just the texts so whole box sequences compare in one line.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : presenter.boxes) {
            out.push_back(b.text);
        }
        return out;
    }

    Sandbox box;
    RecordingPresenter presenter;
    FakeView view;
    KitDeployFlow flow{view};
};

// A script that turns backups on, copies three new files and overwrites one.
const char* kBackupScript = R"(program Install;
var G, E: string;
begin
  SetDoBackup(True);
  G := GetDLNPath;
  E := GetExtrPath;
  tCopyFile(E + 'a.txt', G + 'Data\a.txt');
  tCopyFile(E + 'b.txt', G + 'Data\b.txt');
  tCopyFileEx(E + 'Trucks\truck01.dds', G + 'DATA\trucks\TRUCK01.dds', [pcfOverwrite]);
  tCopyFile(E + 'c.txt', G + 'Data\c.txt');
end.
)";

// The payload stores "trucks/truck01.dds" while the script asks for 'Trucks\truck01.dds', so the
// copy has to find it despite the differing case and separator.
PackageSpec BackupSpec() {
    PackageSpec spec;
    spec.script = kBackupScript;
    spec.payload = {
        {"a.txt", "A"}, {"b.txt", "BB"}, {"c.txt", "CCC"}, {"trucks/truck01.dds", "mod truck"}};
    return spec;
}

TEST_F(FlowTest, BackupsOnWriteScriptRestoreFileIndexAndRecord) {
    // The script overwrites this file as DATA\trucks\TRUCK01.dds, which must land on this very
    // file.
    WriteFile(G() + "Data/Trucks/truck01.dds", "original truck");
    Install(BackupSpec());

    EXPECT_EQ(ReadFile(G() + "Data/a.txt"), "A");
    EXPECT_EQ(ReadFile(G() + "Data/Trucks/truck01.dds"), "mod truck");
    // Only the overwritten file had content to save, so the single backup is bp_0 with the old
    // truck. The three new files need none.
    EXPECT_EQ(ReadFile(M() + "backups/TestMod/bp_0.mmbp"), "original truck");
    const std::string id = "TestMod";
    // Deletions follow the copy order with each path exactly as the script wrote it, backslashes
    // included. Because backups were on, the index file is deleted next and the restore script is
    // included last; Crlf joins the lines with CR LF.
    EXPECT_EQ(ReadFile(M() + "installed/uninstalls/uninstall_TestMod.mmst"),
              Crlf({"unit uninstall_TestMod;", "begin", "tDeleteFile ('" + G() + "Data\\a.txt');",
                    "tDeleteFile ('" + G() + "Data\\b.txt');",
                    "tDeleteFile ('" + G() + "DATA\\trucks\\TRUCK01.dds');",
                    "tDeleteFile ('" + G() + "Data\\c.txt');",
                    "tDeleteFile ('" + M() + "installed/rbackups/rb_TestMod.bcp');",
                    "{$I rb_TestMod.mmst};", "end."}));
    // For each backup the restore script copies it back over the original path, overwriting, then
    // deletes it.
    EXPECT_EQ(ReadFile(M() + "installed/rbackups/rb_TestMod.mmst"),
              Crlf({"tCopyFileEx('" + M() + "backups/TestMod/bp_0.mmbp', '" + G() +
                        "DATA\\trucks\\TRUCK01.dds', [pcfOverwrite]);",
                    "tDeleteFile('" + M() + "backups/TestMod/bp_0.mmbp');"}));
    // index is the number of backups made, here 1.
    EXPECT_EQ(ReadFile(M() + "installed/rbackups/rb_TestMod.bcp"), "[backup]\r\nindex=1\r\n");

    TInstalledModRecord record = ReadInstalledModRecord(M() + "installed/configs/TestMod.uncnf");
    EXPECT_EQ(record.Config().ModID(), "TestMod");
    EXPECT_EQ(record.Config().ModName(), "Test Mod");
    // The date is only required to be well above zero, which shows it was set.
    EXPECT_GT(record.InstallDate(), 40000.0);
    EXPECT_EQ(record.SupportURL(), "");
    // The unpacked package is cleared from the cache once the installation ends.
    EXPECT_TRUE(ListDir(M() + "cashe").empty());
    EXPECT_TRUE(view.marquee);
    // Silent: no confirmation, no final message, nothing asked.
    EXPECT_EQ(view.confirms, 0);
    EXPECT_TRUE(presenter.boxes.empty());
    // A silent run still ends its status list with the success text, message 7.
    EXPECT_EQ(view.statuses.back(), GetMessageString(7));
}

TEST_F(FlowTest, BackupsOffLeaveNoRestoreData) {
    WriteFile(G() + "Data/Trucks/truck01.dds", "original truck");
    PackageSpec spec = BackupSpec();
    // 18 is the length of "SetDoBackup(True);": 11 letters, the parentheses, "True" and the
    // semicolon.
    spec.script.replace(spec.script.find("SetDoBackup(True);"), 18, "SetDoBackup(False);");
    Install(spec);

    // Without backups the overwrite still happens; only the restore data is skipped.
    EXPECT_EQ(ReadFile(G() + "Data/Trucks/truck01.dds"), "mod truck");
    EXPECT_FALSE(Exists(M() + "installed/rbackups/rb_TestMod.mmst"));
    EXPECT_FALSE(Exists(M() + "installed/rbackups/rb_TestMod.bcp"));
    EXPECT_FALSE(Exists(M() + "backups/TestMod"));
    // Without backups the uninstall script lacks both the index deletion and the include of the
    // restore script.
    EXPECT_EQ(ReadFile(M() + "installed/uninstalls/uninstall_TestMod.mmst"),
              Crlf({"unit uninstall_TestMod;", "begin", "tDeleteFile ('" + G() + "Data\\a.txt');",
                    "tDeleteFile ('" + G() + "Data\\b.txt');",
                    "tDeleteFile ('" + G() + "DATA\\trucks\\TRUCK01.dds');",
                    "tDeleteFile ('" + G() + "Data\\c.txt');", "end."}));
}

TEST_F(FlowTest, OverwriteQuestionYesAndNo) {
    struct Case {
        int answer;
        std::string left;
        bool recorded;
    };
    // On idYes the file is replaced, tCopyFile returns true, the script's "copied" box appears and
    // the copy is recorded. On idNo the old file stays, the copy returns false and nothing is
    // recorded.
    for (const Case& c : {Case{idYes, "new", true}, Case{idNo, "old", false}}) {
        SCOPED_TRACE(c.answer);
        Sandbox sandbox;
        sandbox.InstallPrograms({});
        RecordingPresenter boxes;
        // Answers are taken in order, so the overwrite question receives the one given.
        boxes.answers = {c.answer};
        FakeView v;
        KitDeployFlow f(v);
        WriteFile(sandbox.game() + "x.txt", "old");
        PackageSpec spec;
        spec.script = "begin\n  SetDoBackup(True);\n"
                      "  if tCopyFile(GetExtrPath + 'x.txt', GetDLNPath + 'x.txt') then\n"
                      "    ShowMessage('copied');\nend.\n";
        spec.payload = {{"x.txt", "new"}};
        ASSERT_TRUE(f.FormCreate(WriteRequest(sandbox, BuildPackage(sandbox.root(), spec), true)));
        // RunInstall runs the installation at once, without the two timer ticks.
        f.RunInstall();
        EXPECT_EQ(ReadFile(sandbox.game() + "x.txt"), c.left);
        ASSERT_GE(boxes.boxes.size(), 1u);
        // Message 3 is filled with the full target path.
        EXPECT_EQ(boxes.boxes[0].text, Format(GetMessageString(3), {sandbox.game() + "x.txt"}));
        EXPECT_EQ(boxes.boxes[0].kind, mbWarning);
        EXPECT_EQ(boxes.boxes[0].buttons, mbYesNo);
        EXPECT_EQ(boxes.boxes.size(), c.recorded ? 2u : 1u); // "copied" only on Yes
        // The backup was made before the question, whatever the answer.
        EXPECT_EQ(ReadFile(sandbox.manager() + "backups/TestMod/bp_0.mmbp"), "old");
        std::string script =
            ReadFile(sandbox.manager() + "installed/uninstalls/uninstall_TestMod.mmst");
        EXPECT_EQ(script.find("tDeleteFile ('" + sandbox.game() + "x.txt');") != std::string::npos,
                  c.recorded);
    }
}

// The script covers each copy flag. A pcfDeleteAfterInstall file exists while the script runs but
// is gone afterwards; pcfDontRegister keeps a file out of the uninstall script; pcfDontBackUp
// skips the backup. Copies into a missing folder or from a missing source return false yet are
// still recorded for deletion, and a doubled quote in a name survives.
TEST_F(FlowTest, CopyFlags) {
    WriteFile(G() + "keep.txt", "old keep");
    WriteFile(G() + "nobackup.txt", "old nobackup");
    PackageSpec spec;
    spec.script = R"(begin
  SetDoBackup(True);
  if not tCopyFileEx(GetExtrPath + 'f.txt', GetDLNPath + 'temp.txt', [pcfDeleteAfterInstall, pcfOverwrite]) then RaiseException(erCustomError, 'temp');
  if not tFileExists(GetDLNPath + 'temp.txt') then RaiseException(erCustomError, 'temp missing');
  tCopyFileEx(GetExtrPath + 'f.txt', GetDLNPath + 'unreg.txt', [pcfDontRegister, pcfOverwrite]);
  tCopyFileEx(GetExtrPath + 'f.txt', GetDLNPath + 'keep.txt', [pcfDontRegister, pcfOverwrite]);
  tCopyFileEx(GetExtrPath + 'f.txt', GetDLNPath + 'nobackup.txt', [pcfDontBackUp, pcfOverwrite]);
  if tCopyFile(GetExtrPath + 'f.txt', GetDLNPath + 'no\such\dir.txt') then RaiseException(erCustomError, 'dir');
  tCopyFile(GetExtrPath + 'f.txt', GetDLNPath + 'it''s.txt');
  if tCopyFile(GetExtrPath + 'missing.txt', GetDLNPath + 'm.txt') then RaiseException(erCustomError, 'src');
end.
)";
    spec.payload = {{"f.txt", "payload"}};
    Install(spec);

    // gtest builds the streamed text only when the check fails, so front() is never taken of an
    // empty list.
    EXPECT_TRUE(presenter.boxes.empty()) << BoxTexts().front();
    EXPECT_FALSE(Exists(G() + "temp.txt"));
    EXPECT_EQ(ReadFile(G() + "unreg.txt"), "payload");
    EXPECT_EQ(ReadFile(G() + "nobackup.txt"), "payload");
    EXPECT_EQ(ReadFile(G() + "it's.txt"), "payload");
    EXPECT_FALSE(Exists(G() + "m.txt"));
    // keep.txt is backed up (bp_0); nobackup.txt is not.
    EXPECT_EQ(ListDir(M() + "backups/TestMod"), std::vector<std::string>{"bp_0.mmbp"});
    EXPECT_EQ(ReadFile(M() + "backups/TestMod/bp_0.mmbp"), "old keep");
    // temp, unreg and keep are absent. nobackup, the two failed copies and it''s.txt (quote
    // doubled again for Pascal) appear in copy order, and the backup lines follow because backups
    // were switched on.
    EXPECT_EQ(ReadFile(M() + "installed/uninstalls/uninstall_TestMod.mmst"),
              Crlf({"unit uninstall_TestMod;", "begin", "tDeleteFile ('" + G() + "nobackup.txt');",
                    "tDeleteFile ('" + G() + "no\\such\\dir.txt');",
                    "tDeleteFile ('" + G() + "it''s.txt');", "tDeleteFile ('" + G() + "m.txt');",
                    "tDeleteFile ('" + M() + "installed/rbackups/rb_TestMod.bcp');",
                    "{$I rb_TestMod.mmst};", "end."}));
}

TEST_F(FlowTest, SendToBackUpUninstallCodeAndAboutTexts) {
    WriteFile(G() + "cfg.ini", "[a]\r\nb=1\r\n");
    // 300 characters, to show the stored text is cut to 255.
    const std::string long_text(300, 'u');
    PackageSpec spec;
    spec.script =
        "begin\n"
        "  SendToBackUp(GetDLNPath + 'cfg.ini');\n"
        "  SendToBackUp(GetDLNPath + 'absent.ini');\n"
        "  AddUnInstallCodeBefore('ShowMessage(''bye'');');\n"
        "  AddUnInstallCodeAfter('tDeleteFile(''x'');' + #13#10 + 'tDeleteFile(''y'');');\n"
        "  SetAboutModInfo('old', 'old', 'old', 'old');\n"
        "  SetAboutModInfo('" +
        long_text +
        "', 'http://upd', 'license.txt', 'readme.txt');\n"
        "  INI_WriteString('a', 'b', '2', GetDLNPath + 'CFG.INI');\n"
        "end.\n";
    Install(spec);

    // The write names CFG.INI yet updates cfg.ini, so the INI path is matched regardless of case.
    EXPECT_EQ(ReadFile(G() + "cfg.ini"), "[a]\r\nb=2\r\n");
    // SendToBackUp copies an existing file even with backups off. The absent file gives no bp_1
    // here.
    EXPECT_EQ(ReadFile(M() + "backups/TestMod/bp_0.mmbp"), "[a]\r\nb=1\r\n");
    EXPECT_FALSE(Exists(M() + "backups/TestMod/bp_1.mmbp"));
    // Backups stay off: the restore file is not written, the uninstall script has no include.
    EXPECT_FALSE(Exists(M() + "installed/rbackups/rb_TestMod.mmst"));
    // Code added "before" comes first, then the "after" code split at its CR LF into two lines.
    // With nothing copied there are no deletion lines.
    EXPECT_EQ(ReadFile(M() + "installed/uninstalls/uninstall_TestMod.mmst"),
              Crlf({"unit uninstall_TestMod;", "begin", "ShowMessage('bye');", "tDeleteFile('x');",
                    "tDeleteFile('y');", "end."}));
    TInstalledModRecord record = ReadInstalledModRecord(M() + "installed/configs/TestMod.uncnf");
    // Of the two SetAboutModInfo calls the second wins; its first argument becomes SupportURL, cut
    // to 255 characters.
    EXPECT_EQ(record.SupportURL(), std::string(255, 'u'));
    EXPECT_EQ(record.UpdateURL(), "http://upd");
    EXPECT_EQ(record.LicenseFile(), "license.txt");
    EXPECT_EQ(record.ReadmeFile(), "readme.txt");
}

TEST_F(FlowTest, SendToBackUpWithBackupsOnListsEveryBackup) {
    WriteFile(G() + "cfg.ini", "old");
    PackageSpec spec;
    spec.script = "begin SetDoBackup(True); SendToBackUp(GetDLNPath + 'cfg.ini');"
                  " SendToBackUp(GetDLNPath + 'absent.ini'); end.";
    Install(spec);
    const std::string b0 = M() + "backups/TestMod/bp_0.mmbp";
    const std::string b1 = M() + "backups/TestMod/bp_1.mmbp";
    // With backups on, the restore script lists both SendToBackUp calls, the absent file as bp_1
    // too, and the index counts 2.
    EXPECT_EQ(ReadFile(M() + "installed/rbackups/rb_TestMod.mmst"),
              Crlf({"tCopyFileEx('" + b0 + "', '" + G() + "cfg.ini', [pcfOverwrite]);",
                    "tDeleteFile('" + b0 + "');",
                    "tCopyFileEx('" + b1 + "', '" + G() + "absent.ini', [pcfOverwrite]);",
                    "tDeleteFile('" + b1 + "');"}));
    EXPECT_EQ(ReadFile(M() + "installed/rbackups/rb_TestMod.bcp"), "[backup]\r\nindex=2\r\n");
}

TEST_F(FlowTest, BrakeInstallStopsWithoutRecording) {
    PackageSpec spec;
    spec.script =
        "begin\n  tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + 'a.txt');\n"
        "  BrakeInstall;\n  tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + 'b.txt');\nend.\n";
    spec.payload = {{"a.txt", "A"}};
    Install(spec);
    // What the script copied before it stopped is gone again.
    EXPECT_FALSE(Exists(G() + "a.txt"));
    EXPECT_FALSE(Exists(G() + "b.txt"));
    // BrakeInstall marks the state as aborted; it is not reported as a failure.
    EXPECT_TRUE(flow.State().aborted);
    // The only box is message 14, with no success or failure text.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{GetMessageString(14)});
    EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
    EXPECT_FALSE(Exists(M() + "installed/uninstalls/uninstall_TestMod.mmst"));
    EXPECT_TRUE(Exists(M() + "cashe/system/TestMod.is")); // the cache stays
}

// Only the manager folder is recorded, not the game's installation, so GetDLNPath has no folder.
// The failure text, message 18, is filled with message 21.
TEST_F(FlowTest, MissingGameFolderStopsWithItsFailureText) {
    box.SetMachineValues({{"Software\\QOX\\soft\\dln_skinmanager", {{"dir", M()}}}});
    PackageSpec spec;
    spec.script = "begin tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + 'a.txt'); end.";
    spec.payload = {{"a.txt", "A"}};
    Install(spec);
    EXPECT_EQ(BoxTexts(),
              std::vector<std::string>{Format(GetMessageString(18), {GetMessageString(21)})});
    EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
}

// The script copies over a file, adds a file, writes an INI value and makes nested folders, then
// divides by zero. Each of those changes must be undone, even without a restore script.
TEST_F(FlowTest, RunTimeErrorUndoesEverythingAndIsReportedAsTheFailure) {
    WriteFile(G() + "a.txt", "stock a");
    WriteFile(G() + "Data/trucks.ini", "[Trucks]\r\nStock=1\r\n");
    const std::string before = ReadFile(G() + "a.txt");
    PackageSpec spec;
    spec.script = "var i: Integer;\nbegin\n  SetDoBackup(True);\n"
                  "  tCopyFileEx(GetExtrPath + 'a.txt', GetDLNPath + 'a.txt', [pcfOverwrite]);\n"
                  "  tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + 'new.txt');\n"
                  "  INI_WriteString('Mods', 'TestMod', '1', GetDLNPath + 'Data\\trucks.ini');\n"
                  "  tCreateDir(GetDLNPath + 'Data\\New\\Deep');\n"
                  "  i := 0;\n  i := 10 div i;\n  tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + "
                  "'b.txt');\nend.\n";
    spec.payload = {{"a.txt", "A"}};
    // Not silent, so the confirmation is asked exactly once before the script runs.
    Install(spec, /*silent=*/false);
    EXPECT_EQ(view.confirms, 1);
    EXPECT_EQ(ReadFile(G() + "a.txt"), before);
    EXPECT_FALSE(Exists(G() + "new.txt"));
    EXPECT_EQ(ReadFile(G() + "Data/trucks.ini"), "[Trucks]\r\nStock=1\r\n");
    EXPECT_FALSE(Exists(G() + "Data/New"));
    EXPECT_FALSE(Exists(G() + "b.txt"));
    EXPECT_FALSE(Exists(M() + "installed/uninstalls/uninstall_TestMod.mmst"));
    EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
    EXPECT_FALSE(Exists(M() + "backups/TestMod"));
    // The journal folder used for undoing is removed after the rollback as well.
    EXPECT_FALSE(Exists(M() + "installed/journal"));
    // The failure only, never the success text first.
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{
                  Format(GetMessageString(4), {"Test Mod", "\r\n", "\r\n", GetMessageString(6)})}));
}

TEST_F(FlowTest, CompileFailuresInstallNothing) {
    struct Case {
        const char* what;
        std::string script;
        std::map<std::string, std::string> system;
    };
    // Four scripts that fail before running: bad syntax, a missing include, an unknown name, and a
    // function only the uninstaller offers.
    const std::vector<Case> cases = {
        {"syntax error", "begin tCopyFile('a' end.", {}},
        {"missing include", "{$I helpers.inc}\nbegin end.", {}},
        {"unknown function", "begin NoSuchFunction; end.", {}},
        // CheckMMVersion belongs to the uninstaller only.
        {"uninstaller function", "begin CheckMMVersion(1, 2); end.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sandbox sandbox;
        sandbox.InstallPrograms({});
        RecordingPresenter boxes;
        FakeView v;
        KitDeployFlow f(v);
        PackageSpec spec;
        spec.script = c.script;
        spec.system = c.system;
        spec.unchecked = true;
        ASSERT_TRUE(f.FormCreate(WriteRequest(sandbox, BuildPackage(sandbox.root(), spec), true)));
        f.RunInstall();
        EXPECT_TRUE(f.Terminated());
        // Exactly one error box: message 4 with the mod name and message 5. Run-time failures use
        // message 6 in the same place.
        EXPECT_EQ(boxes.boxes.size(), 1u);
        if (!boxes.boxes.empty()) {
            EXPECT_EQ(boxes.boxes[0].text, Format(GetMessageString(4), {"Test Mod", "\r\n", "\r\n",
                                                                        GetMessageString(5)}));
            EXPECT_EQ(boxes.boxes[0].kind, mbError);
        }
        EXPECT_FALSE(Exists(sandbox.manager() + "installed/configs/TestMod.uncnf"));
        // As with BrakeInstall, the unpacked cache stays after the failure.
        EXPECT_TRUE(Exists(sandbox.manager() + "cashe/system/TestMod.is"));
    }
}

// The registry names the manager folder and the game's uninstall entry, whose InstallLocation
// gives GetDLNPath and whose DisplayVersion the script reads.
TEST_F(FlowTest, IncludeFromTheSystemFolderAndFunctionsOfTheHost) {
    box.SetMachineValues({{"Software\\QOX\\soft\\dln_skinmanager", {{"dir", M()}}},
                          {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                           "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1",
                           {{"InstallLocation", G()}, {"DisplayVersion", "1.2"}}}});
    PackageSpec spec;
    // The include names Helpers\common.inc while the file is stored as helpers/common.inc. Roots 5
    // and -1 give the defaults, the key check ignores case, and isModInstalled is false during the
    // mod's own installation. tRemoveDir with True raises inside the script, while the later call
    // with False removes the tree. tCreateDir('') raises, and CompilerVersion equals 17.
    spec.script = R"({$I Helpers\common.inc}
var S: string;
begin
  S := Twice('x');
  if CompilerVersion <> 17 then S := S + ' version';
  S := S + '|' + RegReadString(2, 'SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1', 'DisplayVersion', 'none');
  S := S + '|' + RegReadString(5, 'SOFTWARE', 'x', 'dflt') + '|' + RegReadString(-1, 'SOFTWARE', 'x', 'dflt');
  if RegSectionExist(2, 'software\qox\SOFT\dln_skinmanager') then S := S + '|key';
  if isModInstalled('TestMod') then S := S + '|installed';
  if tCreateDir(GetDLNPath + 'New\Deep\Folder') then S := S + '|dir';
  try
    tRemoveDir(GetDLNPath + 'New', True);
  except
    S := S + '|abort';
  end;
  if tRemoveDir(GetDLNPath + 'new', False) and not tFileExists(GetDLNPath + 'New\Deep') then S := S + '|removed';
  try
    tCreateDir('');
  except
    S := S + '|empty';
  end;
  INI_WriteString('Result', 'S', S, GetDLNPath + 'result.ini');
  INI_WriteInteger('Result', 'I', INI_ReadInteger('Result', 'Missing', 7, GetDLNPath + 'result.ini'), GetDLNPath + 'result.ini');
  INI_WriteBool('Result', 'B', True, GetDLNPath + 'result.ini');
end.
)";
    // system puts files into the package's system folder, where the include is looked up.
    spec.system = {{"helpers/common.inc", "function Twice(const S: string): string;\n"
                                          "begin Result := S + S; end;\n"}};
    Install(spec);
    EXPECT_TRUE(presenter.boxes.empty()) << BoxTexts().front();
    // Every marker appears except "installed" and " version". INI_ReadInteger falls back to 7 for
    // the missing key, and True is written as 1.
    EXPECT_EQ(ReadFile(G() + "result.ini"),
              "[Result]\r\nS=xx|1.2|dflt|dflt|key|dir|abort|removed|empty\r\nI=7\r\nB=1\r\n");
}

TEST_F(FlowTest, MessageDlgMapsTypesButtonsAndResults) {
    // Answers are used in order: Cancel for q1, Retry for q2, OK for ShowMessage.
    presenter.answers = {idCancel, idRetry, idOK};
    PackageSpec spec;
    spec.script = R"(var R: TMMsgDlgResult; S: string;
begin
  R := MessageDlg('q1', 'Cap', mmtConfirmation, mmb_YESNOCANCEL);
  if R = mmr_CANCEL then S := 'cancel';
  R := MessageDlg('q2', 'Cap', mmtError, mmb_RETRYCANCEL);
  if R = mmr_RETRY then S := S + ' retry';
  ShowMessage('plain');
  INI_WriteString('R', 'S', S, GetDLNPath + 'r.ini');
end.
)";
    Install(spec);
    ASSERT_EQ(presenter.boxes.size(), 3u);
    // mmtConfirmation shows as a question. ShowMessage has no icon and only OK.
    EXPECT_EQ(presenter.boxes[0].kind, mbQuestion);
    EXPECT_EQ(presenter.boxes[0].buttons, mbYesNoCancel);
    EXPECT_EQ(presenter.boxes[1].kind, mbError);
    EXPECT_EQ(presenter.boxes[1].buttons, mbRetryCancel);
    EXPECT_EQ(presenter.boxes[2].kind, mbNoIcon);
    EXPECT_EQ(presenter.boxes[2].buttons, mbOK);
    EXPECT_EQ(ReadFile(G() + "r.ini"), "[R]\r\nS=cancel retry\r\n");
}

TEST_F(FlowTest, ConfirmationShowsThePackageAndCancelInstallsNothing) {
    view.confirm = false;
    PackageSpec spec;
    spec.script = "begin tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + 'a.txt'); end.";
    spec.payload = {{"a.txt", "A"}};
    Install(spec, /*silent=*/false);
    EXPECT_EQ(view.confirms, 1);
    // Caption, version and author come from modoperation strings 3, 6 and 7, filled with the
    // package's name, version numbers and author. The comments are shown as written.
    EXPECT_EQ(view.asked.caption, Format(GetLocalString("modoperation", 3), {"Test Mod"}));
    EXPECT_EQ(view.asked.version, Format(GetLocalString("modoperation", 6), {2, 5}));
    EXPECT_EQ(view.asked.author, Format(GetLocalString("modoperation", 7), {"Tester"}));
    EXPECT_EQ(view.asked.comments, "A mod for the tests.");
    EXPECT_FALSE(Exists(G() + "a.txt"));
    // Declining removes the unpacked package, so the cache ends empty.
    EXPECT_TRUE(ListDir(M() + "cashe").empty());
    EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
}

TEST_F(FlowTest, NotUninstallableRecordsWithoutScript) {
    PackageSpec spec;
    // A package marked not uninstallable still gets its record, but no uninstall or restore script
    // even with backups on.
    spec.uninstallable = false;
    spec.script =
        "begin SetDoBackup(True); tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + 'a.txt'); end.";
    spec.payload = {{"a.txt", "A"}};
    Install(spec);
    EXPECT_EQ(ReadFile(G() + "a.txt"), "A");
    EXPECT_TRUE(Exists(M() + "installed/configs/TestMod.uncnf"));
    EXPECT_FALSE(Exists(M() + "installed/uninstalls/uninstall_TestMod.mmst"));
    EXPECT_FALSE(Exists(M() + "installed/rbackups/rb_TestMod.mmst"));
}

// From the cases the manager's build is 142, and -1 leaves a bound open. A range whose minimum
// exceeds its maximum refuses every build. IDs that leave the configs folder or hold a NUL byte
// are refused as incompatible, and an installed mod gives message 9.
TEST_F(FlowTest, RefusalsBeforeTheScript) {
    // The manager's build: kit_deploy's own version record stands in for dln_hub's.
    box.InstallPrograms({"kit_deploy"});
    fs::copy_file(M() + "kit_deploy", M() + "dln_hub");
    struct Case {
        const char* what;
        int min, max;
        std::string raw_id;
        bool installed_before;
        std::string message; // "" = installs
    };
    const std::string incompatible = GetMessageString(65);
    const std::vector<Case> cases = {
        {"open range", -1, -1, "", false, ""},
        {"exact build", 142, 142, "", false, ""},
        {"above", 143, -1, "", false, incompatible},
        {"below", -1, 141, "", false, incompatible},
        {"empty range", 200, 100, "", false, incompatible},
        {"already installed", -1, -1, "", true,
         Format(GetMessageString(9), {"TestMod", "Test Mod"})},
        {"id climbing out", -1, -1, "../../../x", false, incompatible},
        {"id with a NUL byte", -1, -1, std::string(1, '\0'), false, incompatible},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The configs folder and the game file are reset because all cases share the fixture's
        // sandbox.
        fs::remove_all(M() + "installed/configs");
        fs::create_directories(M() + "installed/configs");
        fs::remove(G() + "a.txt");
        if (c.installed_before) {
            WriteFile(M() + "installed/configs/TestMod.uncnf", "before");
        }
        RecordingPresenter boxes;
        FakeView v;
        KitDeployFlow f(v);
        PackageSpec spec;
        spec.raw_id = c.raw_id;
        spec.min_build = c.min;
        spec.max_build = c.max;
        spec.script = "begin tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + 'a.txt'); end.";
        spec.payload = {{"a.txt", "A"}};
        // Each case's package is built in the same pkg subfolder.
        const std::string folder = box.root() + "/pkg";
        fs::create_directories(folder);
        const std::string package = BuildPackage(folder, spec);
        ASSERT_TRUE(f.FormCreate(WriteRequest(box, package, true)));
        f.RunInstall();
        EXPECT_TRUE(f.Terminated());
        EXPECT_EQ(Exists(G() + "a.txt"), c.message.empty());
        if (c.message.empty()) {
            EXPECT_TRUE(boxes.boxes.empty());
        } else {
            ASSERT_EQ(boxes.boxes.size(), 1u);
            EXPECT_EQ(boxes.boxes[0].text, c.message);
            // A refusal also clears the unpacked package from the cache.
            EXPECT_TRUE(ListDir(M() + "cashe").empty());
        }
        if (c.installed_before) {
            EXPECT_EQ(ReadFile(M() + "installed/configs/TestMod.uncnf"), "before");
        }
    }
}

TEST_F(FlowTest, MissingRequestOrPackage) {
    // FormCreate fails when no request of that name exists.
    EXPECT_FALSE(flow.FormCreate("prm_none"));
    // The request exists but its package does not. FormCreate fails and removes the request file,
    // and each failure shows message 55.
    WriteRequest(box, box.root() + "/no-such.dlnmi", false, "prm_gone");
    EXPECT_FALSE(flow.FormCreate("prm_gone"));
    EXPECT_FALSE(Exists(M() + "cashe/prm_gone.mip"));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{GetMessageString(55), GetMessageString(55)}));
}

TEST_F(FlowTest, DamagedPackageEndsWithAnErrorBox) {
    PackageSpec spec;
    spec.script = "begin end.";
    spec.payload = {{"a.txt", std::string(5000, 'a')}};
    std::string package = BuildPackage(box.root(), spec);
    std::string bytes = ReadFile(package);
    // Cutting the package in half damages it; the first tick's result is not checked, only that
    // the flow ends in a single error box.
    WriteFile(package, bytes.substr(0, bytes.size() / 2));
    ASSERT_TRUE(flow.FormCreate(WriteRequest(box, package, true)));
    flow.WaitTimerTimer();
    EXPECT_TRUE(flow.WaitTimerTimer());
    EXPECT_TRUE(flow.Terminated());
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, mbError);
    EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
}

// A script that changes the game, then never ends by itself.
std::string EndlessAfterChanges(const std::string& loop) {
    // The changes come first so that undoing them can be checked after the script is stopped
    // inside the loop.
    return "begin\n  SetDoBackup(True);\n"
           "  tCopyFileEx(GetExtrPath + 'a.txt', GetDLNPath + 'a.txt', [pcfOverwrite]);\n"
           "  tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + 'Data\\new.txt');\n  " +
           loop + "\nend.\n";
}

TEST_F(FlowTest, CancelStopsAnEndlessScriptAndUndoesItsChanges) {
    // A busy while, a repeat loop and a ten-minute Sleep: each must be stoppable by Cancel.
    for (const char* loop : {"while True do;", "repeat until False;", "Sleep(600000);"}) {
        SCOPED_TRACE(loop);
        Sandbox sandbox;
        sandbox.InstallPrograms({});
        fs::create_directories(sandbox.game() + "Data");
        WriteFile(sandbox.game() + "a.txt", "stock a");
        RecordingPresenter boxes;
        FakeView v;
        KitDeployFlow f(v);
        // The player presses Cancel once the script has been running a while.
        int running_events = 0;
        // Events are counted only while Cancel is shown, that is while the script runs. Cancel is
        // pressed at the fifth such event, well after the two copies.
        v.on_events = [&f, &running_events](FakeView& on) {
            if (on.cancel_shown && ++running_events == 5) {
                f.Cancel();
            }
        };
        PackageSpec spec;
        spec.script = EndlessAfterChanges(loop);
        spec.payload = {{"a.txt", "mod a"}};
        ASSERT_TRUE(f.FormCreate(WriteRequest(sandbox, BuildPackage(sandbox.root(), spec), false)));
        f.WaitTimerTimer();
        EXPECT_TRUE(f.WaitTimerTimer());
        EXPECT_TRUE(f.Terminated());
        // Cancel is offered once and hidden again when the flow ends.
        EXPECT_EQ(v.cancel_offers, 1);
        EXPECT_FALSE(v.cancel_shown);
        EXPECT_EQ(ReadFile(sandbox.game() + "a.txt"), "stock a");
        EXPECT_FALSE(Exists(sandbox.game() + "Data/new.txt"));
        EXPECT_FALSE(Exists(sandbox.manager() + "backups/TestMod"));
        EXPECT_FALSE(Exists(sandbox.manager() + "installed/configs/TestMod.uncnf"));
        EXPECT_FALSE(Exists(sandbox.manager() + "installed/uninstalls/uninstall_TestMod.mmst"));
        EXPECT_FALSE(Exists(sandbox.manager() + "installed/journal"));
        std::vector<std::string> texts;
        for (const auto& b : boxes.boxes) {
            texts.push_back(b.text);
        }
        // The only box is message 110 with the mod name, not a failure text.
        EXPECT_EQ(texts, std::vector<std::string>{Format(GetMessageString(110), {"Test Mod"})});
    }
}

TEST_F(FlowTest, CancelOutsideTheScriptRunChangesNothing) {
    // Pressed before the run (also while the package is unpacked) and after
    // it: the installation goes on as usual.
    flow.Cancel();
    // Cancels at every event with Cancel hidden, that is before and after the script run.
    view.on_events = [this](FakeView& v) {
        if (!v.cancel_shown) {
            flow.Cancel();
        }
    };
    PackageSpec spec;
    spec.script = "begin tCopyFile(GetExtrPath + 'a.txt', GetDLNPath + 'a.txt'); end.";
    spec.payload = {{"a.txt", "A"}};
    Install(spec);
    EXPECT_EQ(ReadFile(G() + "a.txt"), "A");
    EXPECT_TRUE(Exists(M() + "installed/configs/TestMod.uncnf"));
    EXPECT_EQ(view.cancel_offers, 1);
    EXPECT_FALSE(view.cancel_shown);
    // Once the flow has ended Cancel no longer changes anything.
    flow.Cancel();
    EXPECT_TRUE(Exists(M() + "installed/configs/TestMod.uncnf"));
}

// Each pass adds a 4194304-byte (4 MiB) string until the script passes the memory limit. Backups
// are off, yet the overwritten file must still be restored.
TEST_F(FlowTest, ScriptPastTheMemoryLimitFailsAndIsUndone) {
    WriteFile(G() + "a.txt", "stock a");
    PackageSpec spec;
    spec.script = "var a: array of string; n: Integer;\nbegin\n"
                  "  tCopyFileEx(GetExtrPath + 'a.txt', GetDLNPath + 'a.txt', [pcfOverwrite]);\n"
                  "  n := 0;\n  while True do begin\n    SetLength(a, n + 1);\n"
                  "    a[n] := StringOfChar('x', 4194304) + IntToStr(n);\n    n := n + 1;\n"
                  "  end;\nend.\n";
    spec.payload = {{"a.txt", "mod a"}};
    Install(spec);
    EXPECT_EQ(ReadFile(G() + "a.txt"), "stock a");
    EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
    EXPECT_FALSE(Exists(M() + "installed/journal"));
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{
                  Format(GetMessageString(4), {"Test Mod", "\r\n", "\r\n", GetMessageString(6)})}));
}

TEST_F(FlowTest, PackageLargerThanTheFreeSpaceIsRefusedBeforeAnythingIsWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "a small file system for the cache needs root to mount";
    }
    // The mount stays private to this process and ends with it.
    const std::string cache = M() + "cashe";
    // A separate mount namespace with private propagation keeps the 2 MiB tmpfs over the cache out
    // of the rest of the system.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", cache.c_str(), "tmpfs", 0, "size=2m") != 0) {
        GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    }
    // Detaches the tmpfs when the test ends, even after a failed assertion.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{cache};
    // 8 MiB of payload and the system files: 9 MB rounded up.
    PackageSpec spec;
    spec.script = "begin tCopyFile(GetExtrPath + 'big.bin', GetDLNPath + 'big.bin'); end.";
    // 8 << 20 gives 8388608 zero bytes, far more than the 2 MiB cache can hold.
    spec.payload = {{"big.bin", std::string(8u << 20, '\0')}};
    const std::string package = BuildPackage(box.root(), spec);
    ASSERT_TRUE(flow.FormCreate(WriteRequest(box, package, true)));
    // Free space in MiB (bytes shifted right by 20), read before the ticks that would unpack.
    const auto available = static_cast<std::int64_t>(fs::space(cache).available >> 20);
    flow.WaitTimerTimer();
    EXPECT_TRUE(flow.WaitTimerTimer());
    EXPECT_TRUE(flow.Terminated());
    EXPECT_TRUE(ListDir(cache).empty());
    EXPECT_FALSE(Exists(G() + "big.bin"));
    EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
    // Message 112 names the package, the 9 MB needed, the MiB available and the cache folder with
    // its trailing slash.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              Format(GetMessageString(112), {package, 9, available, cache + "/"})});
}

} // namespace
} // namespace dln::test
