// End to end: the real kit_deploy from an installed manager folder, answered
// through DLN_ANSWERS, on packages kit_pack builds here.

#include "common/language.h"
#include "common/records.h"
#include "format/format.h"
#include "installer/install_flow.h"
#include "installer/package_fixture.h"
#include "platform/instance_lock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh Sandbox with kit_deploy installed into its manager folder. Programs are
// driven through RunAnswered, with answers given per call.
class KitDeployTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({"kit_deploy"});
        // The manager's build comes from its version record: kit_deploy's serves (142).
        fs::copy_file(box.manager() + "kit_deploy", box.manager() + "dln_hub");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
    // DLN_ANSWERS is removed after each test so it cannot reach a later test's run.
    void TearDown() override { ::unsetenv("DLN_ANSWERS"); }

    // The exit status must be 0 even in the refusal and failure tests. Outcomes are checked
    // through the transcript on standard error and the files left behind.
    RunResult Deploy(const std::string& request, const char* answers) {
        RunResult r = RunAnswered(answers, box.manager() + "kit_deploy", {request});
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    RunResult Install(const PackageSpec& spec, bool silent, const char* answers) {
        return Deploy(WriteRequest(box, BuildPackage(box.root(), spec), silent), answers);
    }
    // Line builds one expected transcript line. It drops CR, turns LF into a literal backslash-n
    // and appends " -> answer". For example, "A\r\nB" with "ok" gives A\nB -> ok plus a newline.
    static std::string Line(const std::string& text, const char* answer) {
        std::string out;
        for (char c : text) {
            if (c == '\r') {
                continue;
            }
            out += c == '\n' ? std::string("\\n") : std::string(1, c);
        }
        return out + " -> " + answer + "\n";
    }
    std::string M() const { return box.manager(); }
    std::string G() const { return box.game(); }

    Sandbox box;
};

// CopyOne builds a package that turns on backups and copies Data\a.txt to a.txt in the game
// folder, using the Windows separators scripts are written with.
PackageSpec CopyOne() {
    PackageSpec spec;
    spec.script = "begin\n  SetDoBackup(True);\n"
                  "  tCopyFile(GetExtrPath + 'Data\\a.txt', GetDLNPath + 'a.txt');\nend.\n";
    spec.payload = {{"Data/a.txt", "mod a"}};
    return spec;
}

// The confirmation takes "ok" and the overwrite question "yes". The closing success report also
// shows "ok", though the answer list holds only two entries.
TEST_F(KitDeployTest, ConfirmedInstallAsksThenReports) {
    WriteFile(G() + "a.txt", "game a");
    RunResult r = Install(CopyOne(), false, "ok,yes");
    const std::string ask = Format(GetLocalString("modoperation", 3), {"Test Mod"}) + "\n" +
                            GetLocalString("modoperation", 8);
    EXPECT_EQ(r.err, Line(ask, "ok") + Line(Format(GetMessageString(3), {G() + "a.txt"}), "yes") +
                         Line(Format(GetMessageString(8), {"Test Mod"}), "ok"));
    EXPECT_EQ(ReadFile(G() + "a.txt"), "mod a");
    // The replaced game file was backed up as bp_0, so the backup index file records 1 as the next
    // number.
    EXPECT_EQ(ReadFile(M() + "backups/TestMod/bp_0.mmbp"), "game a");
    EXPECT_EQ(ReadFile(M() + "installed/uninstalls/uninstall_TestMod.mmst"),
              Crlf({"unit uninstall_TestMod;", "begin", "tDeleteFile ('" + G() + "a.txt');",
                    "tDeleteFile ('" + M() + "installed/rbackups/rb_TestMod.bcp');",
                    "{$I rb_TestMod.mmst};", "end."}));
    EXPECT_EQ(ReadFile(M() + "installed/rbackups/rb_TestMod.bcp"), "[backup]\r\nindex=1\r\n");
    // Pinning the record's byte count makes any change to the record layout fail here.
    EXPECT_EQ(ReadFile(M() + "installed/configs/TestMod.uncnf").size(), 1624u);
    // A finished install empties the cashe folder.
    EXPECT_TRUE(ListDir(M() + "cashe").empty());
}

// A silent run skips the confirmation and the report but still asks before overwriting. Answering
// no keeps the game file and adds no delete line for it, yet the mod is still recorded.
TEST_F(KitDeployTest, SilentInstallAndOverwriteAnsweredNo) {
    WriteFile(G() + "a.txt", "game a");
    RunResult r = Install(CopyOne(), true, "no");
    EXPECT_EQ(r.err, Line(Format(GetMessageString(3), {G() + "a.txt"}), "no"));
    EXPECT_EQ(ReadFile(G() + "a.txt"), "game a");
    EXPECT_EQ(ReadFile(M() + "installed/uninstalls/uninstall_TestMod.mmst"),
              Crlf({"unit uninstall_TestMod;", "begin",
                    "tDeleteFile ('" + M() + "installed/rbackups/rb_TestMod.bcp');",
                    "{$I rb_TestMod.mmst};", "end."}));
    EXPECT_TRUE(Exists(M() + "installed/configs/TestMod.uncnf"));
}

// Cancelling the first question copies nothing, records nothing and still empties the cashe
// folder.
TEST_F(KitDeployTest, CancelLeavesEverythingAsItWas) {
    RunResult r = Install(CopyOne(), false, "cancel");
    EXPECT_NE(r.err.find(" -> cancel"), std::string::npos);
    EXPECT_FALSE(Exists(G() + "a.txt"));
    EXPECT_TRUE(ListDir(M() + "cashe").empty());
    EXPECT_TRUE(ListDir(M() + "installed/configs").empty());
}

// Each case runs silently with no answers and checks the tail of the transcript. The build checks
// empty the cache. Compile errors and BrakeInstallEx leave it full.
TEST_F(KitDeployTest, RefusalsAndFailures) {
    struct Case {
        const char* what;
        PackageSpec spec;
        std::string expected_err;
        bool cache_emptied;
    };
    PackageSpec range = CopyOne();
    // min_build 200 above max_build 100 leaves an empty range. The next case needs 143, one above
    // the manager's 142.
    range.min_build = 200;
    range.max_build = 100;
    PackageSpec too_new = CopyOne();
    too_new.min_build = 143;
    PackageSpec compile_error = CopyOne();
    compile_error.script = "begin tCopyFile( end.";
    compile_error.unchecked = true;
    PackageSpec missing_include = CopyOne();
    missing_include.script = "{$I nothere.inc}\nbegin end.";
    missing_include.unchecked = true;
    PackageSpec brake = CopyOne();
    brake.script = "begin\n  tCopyFile(GetExtrPath + 'Data\\a.txt', GetDLNPath + 'a.txt');\n"
                   "  BrakeInstallEx('Stopped by the mod');\n"
                   "  tCopyFile(GetExtrPath + 'Data\\a.txt', GetDLNPath + 'b.txt');\nend.\n";
    const std::string not_compiled =
        Line(Format(GetMessageString(4), {"Test Mod", "\r\n", "\r\n", GetMessageString(5)}), "ok");
    const std::vector<Case> cases = {
        {"empty build range", range, Line(GetMessageString(65), "ok"), true},
        {"build too old", too_new, Line(GetMessageString(65), "ok"), true},
        {"compile error", compile_error, not_compiled, false},
        {"missing include", missing_include, not_compiled, false},
        {"BrakeInstallEx", brake, Line("Stopped by the mod", "ok"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cache and game file are reset for each case, so one case's leftovers cannot satisfy
        // the next.
        fs::remove_all(M() + "cashe");
        fs::create_directories(M() + "cashe");
        fs::remove(G() + "a.txt");
        RunResult r = Install(c.spec, true, "");
        // Compile diagnostics go to standard error before the box's line.
        ASSERT_GE(r.err.size(), c.expected_err.size());
        // Only the tail is compared, because compiler diagnostics may come before the box's line.
        EXPECT_EQ(r.err.substr(r.err.size() - c.expected_err.size()), c.expected_err) << r.err;
        EXPECT_EQ(ListDir(M() + "cashe").empty(), c.cache_emptied);
        EXPECT_TRUE(ListDir(M() + "installed/configs").empty());
        EXPECT_TRUE(ListDir(M() + "installed/uninstalls").empty());
        EXPECT_FALSE(Exists(G() + "b.txt"));
        // Stopped after its copy, the script's installation is undone too.
        EXPECT_FALSE(Exists(G() + "a.txt"));
        EXPECT_TRUE(ListDir(M() + "backups").empty());
    }
}

// A mod is recorded only when its uninstall script compiles with the
// uninstaller's registrations; a ModID that cannot head that script is
// refused before anything changes.
TEST_F(KitDeployTest, ModsThatCouldNeverBeRemovedAreNotRecorded) {
    // The Pascal literal 'Joe''s' collapses to a single apostrophe. The generated uninstall line
    // is therefore tDeleteFile('...Joe's Games\x.txt');, whose literal ends early, so the
    // uninstall script fails to compile.
    PackageSpec quote = CopyOne();
    quote.script = "begin\n  SetDoBackup(True);\n"
                   "  tCopyFile(GetExtrPath + 'Data\\a.txt', GetDLNPath + 'a.txt');\n"
                   "  AddUnInstallCodeAfter('tDeleteFile(''' + GetDLNPath + "
                   "'Joe''s Games\\x.txt'');');\nend.\n";
    RunResult r = Install(quote, true, "");
    // Line 6 of the uninstall script: unit, begin, one delete line, the backup
    // index's delete line, the include, then the script's own line.
    const std::string shown = Format(
        GetMessageString(89), {"Test Mod", "uninstall_TestMod.mmst", 6, std::string("\x01")});
    const std::string before_engine_text = shown.substr(0, shown.find('\x01'));
    EXPECT_NE(r.err.find(before_engine_text), std::string::npos) << r.err;
    // The first and last " -> " must be the same match, so the failure box is shown once.
    EXPECT_EQ(r.err.find(" -> "), r.err.rfind(" -> ")) << "reported once: " << r.err;
    EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
    EXPECT_FALSE(Exists(M() + "installed/uninstalls/uninstall_TestMod.mmst"));
    EXPECT_FALSE(Exists(M() + "installed/rbackups/rb_TestMod.mmst"));

    PackageSpec dashed = CopyOne();
    // "Diesel-Sounds" names a file but is no identifier, so it is refused with message 65 before
    // anything is unpacked or recorded.
    dashed.raw_id = "Diesel-Sounds";
    r = Install(dashed, true, "");
    EXPECT_EQ(r.err, Line(GetMessageString(65), "ok"));
    EXPECT_TRUE(ListDir(M() + "cashe").empty());
    EXPECT_TRUE(ListDir(M() + "installed/configs").empty());
    EXPECT_TRUE(ListDir(M() + "backups").empty());
}

// TStringList and TFileStream reach files from install and uninstall
// scripts, paths resolved like every other script path.
TEST_F(KitDeployTest, ScriptsReadAndWriteFilesThroughTheEngine) {
    // The folder exists as lowercase "data", while the script spells it DATA, Data and data.
    // LoadFromFile reads back the single line "installed", so Count is 1 and the second line reads
    // "read back 1".
    fs::create_directories(G() + "data");
    PackageSpec spec = CopyOne();
    spec.script =
        "var L: TStringList; S: TFileStream;\nbegin\n"
        "  L := TStringList.Create;\n  L.Add('installed');\n"
        "  L.SaveToFile(GetDLNPath + 'DATA\\List.txt');\n"
        "  L.Clear;\n  L.LoadFromFile(GetDLNPath + 'Data\\LIST.TXT');\n"
        "  L.Add('read back ' + IntToStr(L.Count));\n"
        "  L.SaveToFile(GetDLNPath + 'data\\list.txt');\n  L.Free;\n"
        "  S := TFileStream.Create(GetDLNPath + 'Data\\stream.bin', fmCreate);\n"
        "  S.Free;\n"
        "  AddUnInstallCodeBefore('with TStringList.Create do begin LoadFromFile(GetDLNPath + "
        "''DATA\\list.txt''); Add(''removed''); SaveToFile(GetDLNPath + ''Data\\List.txt''); "
        "Free; end;');\nend.\n";
    RunResult r = Install(spec, true, "");
    EXPECT_TRUE(Exists(M() + "installed/configs/TestMod.uncnf")) << r.err;
    // A new file takes the name the script first gave it; later names find it.
    EXPECT_EQ(ListDir(G() + "data"), (std::vector<std::string>{"List.txt", "stream.bin"}));
    EXPECT_EQ(ReadFile(G() + "data/List.txt"), "installed\r\nread back 1\r\n");

    // kit_revert removes the mod through a silent prm_remove request written into the cashe
    // folder. The uninstall code added before runs and appends "removed" to the same file, again
    // reaching it through a different spelling.
    box.InstallPrograms({"kit_revert"});
    WriteFile(M() + "cashe/prm_remove.mup",
              "[Params]\r\nfilename=" + M() + "installed/configs/TestMod.uncnf\r\nsilent=1\r\n");
    r = RunAnswered("", M() + "kit_revert", {"prm_remove"});
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
    EXPECT_EQ(ReadFile(G() + "data/List.txt"), "installed\r\nread back 1\r\nremoved\r\n");
}

// A second install of the same ID is refused with message 9. Neither the game file changed since
// nor the stored record is touched.
TEST_F(KitDeployTest, AlreadyInstalledModIsLeftAlone) {
    Install(CopyOne(), true, "");
    const std::string record = ReadFile(M() + "installed/configs/TestMod.uncnf");
    WriteFile(G() + "a.txt", "changed since");
    RunResult r = Install(CopyOne(), true, "");
    EXPECT_EQ(r.err, Line(Format(GetMessageString(9), {"TestMod", "Test Mod"}), "ok"));
    EXPECT_EQ(ReadFile(G() + "a.txt"), "changed since");
    EXPECT_EQ(ReadFile(M() + "installed/configs/TestMod.uncnf"), record);
}

// A run-time error after a change, be it a fault of the script or a script
// that grows its memory without end up to the cap, undoes the install.
TEST_F(KitDeployTest, RunTimeErrorUndoesTheInstallAndIsReportedAsAFailure) {
    // Both failures happen after tCopyFileEx has overwritten a.txt, so the undo has to restore
    // "game a" and remove the backup.
    const std::pair<const char*, const char*> failures[] = {
        {"division by zero", "  i := 0;\n  i := 10 div i;\n"},
        {"memory without end", "  s := 'x';\n  while True do s := s + s;\n"},
    };
    for (const auto& [what, code] : failures) {
        SCOPED_TRACE(what);
        WriteFile(G() + "a.txt", "game a");
        PackageSpec spec = CopyOne();
        spec.script = std::string("var i: Integer; s: string;\nbegin\n  SetDoBackup(True);\n"
                                  "  tCopyFileEx(GetExtrPath + 'Data\\a.txt', GetDLNPath + "
                                  "'a.txt', [pcfOverwrite]);\n") +
                      code + "end.\n";
        RunResult r = Install(spec, false, "ok");
        // Run-time failures use message 6 inside message 4, whereas compile failures use message
        // 5. The success report, message 8, must not appear.
        const std::string failed = Line(
            Format(GetMessageString(4), {"Test Mod", "\r\n", "\r\n", GetMessageString(6)}), "ok");
        ASSERT_GE(r.err.size(), failed.size()) << r.err;
        EXPECT_EQ(r.err.substr(r.err.size() - failed.size()), failed);
        EXPECT_EQ(r.err.find(Format(GetMessageString(8), {"Test Mod"})), std::string::npos)
            << r.err;
        EXPECT_EQ(ReadFile(G() + "a.txt"), "game a");
        EXPECT_FALSE(Exists(M() + "installed/configs/TestMod.uncnf"));
        EXPECT_TRUE(ListDir(M() + "backups").empty());
    }
}

// A script written for Windows calls kernel32 and user32, answered here, and
// a real library, which the player is asked about first.
TEST_F(KitDeployTest, ScriptsCallIntoLibraries) {
    // The marker file in the sandbox root shows whether the libc system call actually ran.
    const std::string pwned = box.root() + "/pwned.txt";
    struct Case {
        const char* id;
        const char* answers; // the message box, then the library question
        bool pwned;
    };
    // The first answer goes to MessageBoxA and the second to the question about libc.so.6.
    const Case cases[] = {{"LibRefused", "yes,no", false}, {"LibAllowed", "yes,yes", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        PackageSpec spec = CopyOne();
        spec.id = c.id;
        // The kernel32 calls must behave like the real ones. CreateDirectoryA succeeds once and
        // then fails on the existing folder, CopyFileA with the fail-if-exists flag succeeds once
        // and then fails, and DeleteFileA removes old.txt. Otherwise the script raises. NotThere
        // is declared but never called, and the transcript holds no question for it.
        spec.script =
            "function GetTickCount: Cardinal; external 'GetTickCount@kernel32.dll stdcall';\n"
            "function MessageBoxA(hWnd: Integer; lpText, lpCaption: PChar; uType: Cardinal): "
            "Integer;\n  external 'MessageBoxA@user32.dll stdcall';\n"
            "function system(Command: PChar): Integer; external 'system@libc.so.6 cdecl';\n"
            "function NotThere: Integer; external 'dln_nothing@dln_no_such_library';\n"
            "function CreateDirectoryA(lpPathName: PChar; lpSecurityAttributes: Pointer): "
            "Boolean;\n  external 'CreateDirectoryA@kernel32.dll stdcall';\n"
            "function CopyFileA(lpExistingFileName, lpNewFileName: PChar; bFailIfExists: "
            "Boolean): Boolean;\n  external 'CopyFileA@kernel32.dll stdcall';\n"
            "function DeleteFileA(lpFileName: PChar): Boolean; external 'DeleteFileA@kernel32';\n"
            "begin\n"
            "  if not CreateDirectoryA(GetDLNPath + 'Extra', 0) or\n"
            "    CreateDirectoryA(GetDLNPath + 'Extra', 0) or\n"
            "    not CopyFileA(GetExtrPath + 'Data\\a.txt', GetDLNPath + 'Extra\\b.txt', True) or\n"
            "    CopyFileA(GetExtrPath + 'Data\\a.txt', GetDLNPath + 'Extra\\b.txt', True) or\n"
            "    not DeleteFileA(GetDLNPath + 'old.txt') then\n"
            "    RaiseException(erCustomError, 'file routines');\n"
            "  if GetTickCount = 0 then RaiseException(erCustomError, 'no ticks');\n"
            "  if MessageBoxA(0, 'Copy the extra file?', 'Heavy Truck', 4 + 32) = 6 then\n"
            "    tCopyFile(GetExtrPath + 'Data\\a.txt', GetDLNPath + 'a.txt');\n"
            "  try system('echo pwned > " +
            pwned + "'); except end;\nend.\n";
        WriteFile(G() + "old.txt", "old");
        // The try/except around system swallows the refused call, so the mod is recorded in both
        // cases.
        RunResult r = Install(spec, true, c.answers);
        EXPECT_EQ(r.err,
                  Line("Copy the extra file?", "yes") +
                      Line(Format(GetMessageString(140), {"Test Mod", "libc.so.6", "system"}),
                           c.pwned ? "yes" : "no"));
        EXPECT_EQ(ReadFile(G() + "a.txt"), "mod a");
        EXPECT_TRUE(Exists(M() + "installed/configs/" + c.id + ".uncnf"));
        EXPECT_EQ(Exists(pwned), c.pwned);
        // The file routines are the script functions': the copy is recorded.
        EXPECT_EQ(ReadFile(G() + "Extra/b.txt"), "mod a");
        EXPECT_FALSE(Exists(G() + "old.txt"));
        EXPECT_NE(ReadFile(M() + "installed/uninstalls/uninstall_" + std::string(c.id) + ".mmst")
                      .find("tDeleteFile ('" + G() + "Extra\\b.txt');"),
                  std::string::npos);
        // The same sandbox serves both cases, so the copied files are removed before the next one.
        fs::remove(G() + "a.txt");
        fs::remove_all(G() + "Extra");
    }
}

TEST_F(KitDeployTest, DamagedPackageAndMissingRequest) {
    std::string package = BuildPackage(box.root(), CopyOne());
    // Truncating the package to 40 bytes damages it. The failure box is answered ok and nothing is
    // installed.
    WriteFile(package, ReadFile(package).substr(0, 40));
    RunResult r = Deploy(WriteRequest(box, package, true), "");
    EXPECT_NE(r.err.find(" -> ok"), std::string::npos);
    EXPECT_TRUE(ListDir(M() + "installed/configs").empty());
    EXPECT_FALSE(Exists(G() + "a.txt"));

    r = Deploy("prm_missing", "");
    // A request name with no request file behind it gives message 55.
    EXPECT_EQ(r.err, Line(GetMessageString(55), "ok"));
}

TEST_F(KitDeployTest, SecondInstanceIsRefused) {
    // The test holds the installer's instance lock itself, so kit_deploy runs as a second instance
    // and must refuse with message 56.
    auto lock = platform::InstanceLock::try_acquire(installer::kInstanceId);
    ASSERT_NE(lock, nullptr);
    const std::string request = WriteRequest(box, BuildPackage(box.root(), CopyOne()), true);
    RunResult r = Deploy(request, "");
    EXPECT_EQ(r.err, Line(GetMessageString(56), "ok"));
    // The other instance's work is not touched: the request is still there.
    EXPECT_TRUE(Exists(M() + "cashe/" + request + ".mip"));
    EXPECT_FALSE(Exists(G() + "a.txt"));
}

} // namespace
} // namespace dln::test

namespace dln::test {
namespace {

// The sample mod of examples/ as the demo installs it: packed by kit_pack,
// question answered Yes.
TEST_F(KitDeployTest, SampleModInstallsWithBackupsQuestionAndIniWrite) {
    // The game folders are lowercase while the sample's files sit under Data/Trucks, so the copies
    // rely on path resolution.
    fs::create_directories(G() + "data/trucks");
    WriteFile(G() + "data/trucks/truck01.dds", "original texture");
    WriteFile(G() + "data/trucks.ini", "[Trucks]\r\nStock=truck01.dds\r\n");
    const std::string package = box.root() + "/heavy.dlnmi";
    RunResult pack = RunProgram(BinDir() + "/kit_pack",
                                {"--out", package, "--id", "HeavyTruck", "--name", "Heavy Truck",
                                 "--version", "1.0", SourceDir() + "/examples/heavy_truck"});
    ASSERT_EQ(pack.status, 0) << pack.err;
    // The answers cover the confirmation, the horn question and the closing report.
    RunResult r = Deploy(WriteRequest(box, package, false), "ok,yes,ok");
    EXPECT_NE(r.err.find("Install the louder horn as well? -> yes"), std::string::npos) << r.err;
    const std::string source = SourceDir() + "/examples/heavy_truck/files/Data/Trucks/";
    EXPECT_EQ(ReadFile(G() + "data/trucks/truck01.dds"), ReadFile(source + "truck01.dds"));
    EXPECT_EQ(ReadFile(G() + "data/trucks/horn.wav"), ReadFile(source + "horn.wav"));
    EXPECT_EQ(ReadFile(G() + "data/trucks.ini"),
              "[Trucks]\r\nStock=truck01.dds\r\nHeavyTruck=truck01.dds\r\n");
    // The texture and the ini are both replaced, taking bp_0 and bp_1, so the index records 2.
    EXPECT_EQ(ReadFile(M() + "backups/HeavyTruck/bp_0.mmbp"), "original texture");
    EXPECT_EQ(ReadFile(M() + "backups/HeavyTruck/bp_1.mmbp"), "[Trucks]\r\nStock=truck01.dds\r\n");
    EXPECT_EQ(ReadFile(M() + "installed/rbackups/rb_HeavyTruck.bcp"), "[backup]\r\nindex=2\r\n");
    EXPECT_EQ(ReadInstalledModRecord(M() + "installed/configs/HeavyTruck.uncnf").SupportURL(),
              "https://example.org/heavy-truck");
}

// A script builds a form with every standard control, reacts to its events
// and acts on the answer; unattended answers stand in for the player.
PackageSpec PaintChoice() {
    // Setting E.Text fires EditChange once, making Changes exactly 1. ItemIndex 1 selects Blue, so
    // an OK copies Data\Blue.txt. Each of the four conditions must hold for the copy.
    PackageSpec spec;
    spec.script = R"(var
  F: TForm; L: TLabel; E: TEdit; C: TCheckBox; R: TRadioButton; CB: TComboBox;
  LB: TListBox; M: TMemo; P: TPanel; G: TGroupBox; Img: TImage; Ok: TButton;
  Cancel: TBitBtn; Changes: Integer;
procedure EditChange(Sender: TObject);
begin
  Changes := Changes + 1;
end;
begin
  F := TForm.CreateNew(nil, 0);
  F.Caption := 'Pick the paint';
  F.Width := 300; F.Height := 260;
  L := TLabel.Create(F); L.Parent := F; L.Caption := 'Paint:';
  E := TEdit.Create(F); E.Parent := F; E.Top := 20; E.OnChange := @EditChange;
  E.Text := 'chosen';
  C := TCheckBox.Create(F); C.Parent := F; C.Top := 48; C.Caption := 'Copy it'; C.Checked := True;
  G := TGroupBox.Create(F); G.Parent := F; G.SetBounds(150, 0, 140, 60);
  R := TRadioButton.Create(F); R.Parent := G; R.Top := 20; R.Caption := 'Matt'; R.Checked := True;
  CB := TComboBox.Create(F); CB.Parent := F; CB.Top := 70; CB.Style := csDropDownList;
  CB.Items.Add('Red'); CB.Items.Add('Blue'); CB.ItemIndex := 1;
  LB := TListBox.Create(F); LB.Parent := F; LB.Top := 95; LB.Items.Add('Cab');
  M := TMemo.Create(F); M.Parent := F; M.SetBounds(150, 70, 140, 60); M.Lines.Add('Notes');
  Img := TImage.Create(F); Img.Parent := F; Img.SetBounds(150, 140, 16, 16);
  P := TPanel.Create(F); P.Parent := F; P.Align := alBottom;
  Ok := TButton.Create(F); Ok.Parent := P; Ok.Caption := 'OK'; Ok.ModalResult := mrOk;
  Cancel := TBitBtn.Create(F); Cancel.Parent := P; Cancel.Kind := bkCancel; Cancel.Left := 90;
  if (F.ShowModal = mrOk) and C.Checked and R.Checked and (Changes = 1) then
    tCopyFile(GetExtrPath + 'Data\' + CB.Text + '.txt', GetDLNPath + 'paint.txt');
  F.Free;
end.
)";
    spec.payload = {{"Data/Blue.txt", "blue paint"}, {"Data/Red.txt", "red paint"}};
    return spec;
}

TEST_F(KitDeployTest, AScriptFormIsAnsweredUnattended) {
    // The three oks go to the confirmation, the form and the report.
    RunResult r = Install(PaintChoice(), false, "ok,ok,ok");
    EXPECT_NE(r.err.find(Line("Pick the paint", "ok")), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(G() + "paint.txt"), "blue paint");
    EXPECT_TRUE(fs::exists(M() + "installed/configs/TestMod.uncnf"));
}

TEST_F(KitDeployTest, AScriptFormCancelledLeavesTheChoiceUndone) {
    // A silent run shows only the form. Cancel makes ShowModal differ from mrOk, so paint.txt is
    // not copied, yet the script ends normally and the mod is recorded.
    RunResult r = Install(PaintChoice(), true, "cancel");
    EXPECT_EQ(r.err, Line("Pick the paint", "cancel"));
    EXPECT_FALSE(fs::exists(G() + "paint.txt"));
    EXPECT_TRUE(fs::exists(M() + "installed/configs/TestMod.uncnf"));
}

} // namespace
} // namespace dln::test
