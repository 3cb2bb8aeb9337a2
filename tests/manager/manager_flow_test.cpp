// The manager's commands without a window: a recording view, the message
// boxes answered by a recording presenter, stand-in child programs that log
// what they were given.

#include "common/environment.h"
#include "common/game_location.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "common/message_box.h"
#include "common/settings.h"
#include "format/format.h"
#include "manager/manager_fixture.h"
#include "platform/user_dirs.h"
#include "testkit/recording_presenter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <deque>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using manager::ManagerFlow;

// Each test gets a fresh sandbox with no real child programs, a presenter whose message boxes the
// tests read back, and a flow built on the recording view. Members are built in declaration order,
// so the view exists before the flow is constructed from it.
class ManagerFlowTest : public ::testing::Test {
protected:
    void SetUp() override { box.InstallPrograms({}); }
    // DLN_ANSWERS is process-wide, so it is cleared after every test. Otherwise a later test's
    // child would read answers left over from this one.
    void TearDown() override { ::unsetenv("DLN_ANSWERS"); }

    std::string M() const { return box.manager(); }
    // A stand-in for kit_deploy or kit_revert: logs its parameters, working
    // folder, unattended answers and the request it was given, then runs `then`.
    void FakeChild(const std::string& program, const std::string& extension,
                   const std::string& then = "") {
        // The script writes one log: its arguments, the folder it runs in, and DLN_ANSWERS (or the
        // word unset only when the variable is absent, while an empty value prints as nothing). It
        // then copies in the request file cashe/<first argument><extension>. For example, with
        // first argument prm_ab and extension .mip it reads cashe/prm_ab.mip. Because that path is
        // relative, the log only holds the request if the child runs inside the manager folder.
        WriteFile(M() + program, "#!/bin/sh\n{ echo \"args:$*\"; echo \"cwd:$(pwd)/\"; "
                                 "echo \"answers:${DLN_ANSWERS-unset}\"; cat \"cashe/$1" +
                                     extension + "\"; } > \"" + box.root() + "/child.log\"\n" +
                                     then + "\n");
        ::chmod((M() + program).c_str(), 0755);
    }
    std::string ChildLog() const { return ReadFile(box.root() + "/child.log"); }
    std::string Message(int number) const { return GetMessageString(number); }
    std::vector<std::string> BoxTexts() const { return presenter.Texts(); }

    Sandbox box;
    RecordingPresenter presenter;
    FakeView view;
    ManagerFlow flow{view};
};

// A record is listed, but FakeView starts with no selection (-1). All three one-mod commands
// therefore show message 15 as an information box with OK, and stop there: no view events, no
// request in cashe, no child run, and no desktop folder created.
TEST_F(ManagerFlowTest, CommandsOnOneModWithoutASelectionOnlySayWhatIsMissing) {
    WriteRecord(box, {});
    FakeChild("kit_revert", ".mup");
    flow.RefreshModList();
    flow.MainUninstallExecute();
    flow.MainCUShortCutExecute();
    flow.MainAboutPackageExecute();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, Message(15)));
    for (const Box& b : presenter.boxes) {
        EXPECT_EQ(b.kind, mbInformation);
        EXPECT_EQ(b.buttons, mbOK);
    }
    EXPECT_TRUE(view.events.empty());
    EXPECT_TRUE(ListDir(M() + "cashe").empty());
    EXPECT_FALSE(Exists(box.root() + "/child.log"));
    EXPECT_FALSE(Exists(platform::desktop_dir()));
}

// view.package is left empty, so AskPackageFile returns nullopt and the command ends right after
// the dialog.
TEST_F(ManagerFlowTest, CancelledInstallDialogWritesAndStartsNothing) {
    FakeChild("kit_deploy", ".mip");
    flow.MainSetupExecute();
    EXPECT_EQ(view.events, std::vector<std::string>{"ask package"});
    EXPECT_TRUE(ListDir(M() + "cashe").empty());
    EXPECT_FALSE(Exists(box.root() + "/child.log"));
}

TEST_F(ManagerFlowTest, InstallHandsTheRequestToTheInstallerAndWaitsHidden) {
    // The package path has blanks: only the request name travels on the command line.
    view.package = box.root() + "/My Mods/truck pack.dlnmi";
    WriteFile(*view.package, "package");
    // The record sits outside configs, so the first refresh lists nothing. The fake installer then
    // moves it into configs, and the list shown after the child ends proves the flow refreshed
    // once the child finished.
    WriteRecord(box, {.id = "New", .name = "New mod"}, "../pending");
    FakeChild("kit_deploy", ".mip", "mv installed/pending.uncnf installed/configs/New.uncnf");
    flow.RefreshModList();
    ASSERT_TRUE(view.shown.empty());
    flow.MainSetupExecute();
    // The main window is hidden while the child runs and shown again after it exits.
    EXPECT_EQ(view.events, (std::vector<std::string>{"ask package", "hide", "show"}));
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].name, "New mod");
    const std::string log = ChildLog();
    // The log's first line is "args:<parameters>". Starting at 5 drops the five characters of
    // "args:" and keeps the rest of that line.
    const std::string args = log.substr(5, log.find('\n') - 5);
    // rfind at position 0 is a prefix test: the request name must start with prm_ and hold no
    // blank. The package path with its blanks therefore reaches the child only inside the request
    // file.
    EXPECT_EQ(args.rfind("prm_", 0), 0u) << log;
    EXPECT_EQ(args.find(' '), std::string::npos) << log;
    // The request is INI text with CRLF line ends: section Params, the package path as filename,
    // and silent=0. "answers:unset" shows that the child sees no DLN_ANSWERS when the test set
    // none.
    EXPECT_EQ(log.substr(log.find('\n') + 1),
              "cwd:" + M() + "\nanswers:unset\n[Params]\r\nfilename=" + *view.package +
                  "\r\nsilent=0\r\n");
    // The request stays for the child to delete; leftovers go when the manager closes.
    EXPECT_EQ(ListDir(M() + "cashe"), std::vector<std::string>{args + ".mip"});
}

// The manager asks nothing itself here, so only hide and show are recorded and no box appears. The
// request names the record's full path under installed/configs, and the fake uninstaller's
// deletion leaves the refreshed list empty.
TEST_F(ManagerFlowTest, UninstallHandsTheSelectedRecordToTheUninstaller) {
    WriteRecord(box, {.id = "Old", .name = "Old tracks"});
    FakeChild("kit_revert", ".mup", "rm installed/configs/Old.uncnf");
    flow.RefreshModList();
    view.selected = 0;
    flow.MainUninstallExecute();
    EXPECT_EQ(view.events, (std::vector<std::string>{"hide", "show"}));
    EXPECT_TRUE(view.shown.empty());
    const std::string log = ChildLog();
    EXPECT_NE(log.find("filename=" + M() + "installed/configs/Old.uncnf\r\nsilent=0\r\n"),
              std::string::npos)
        << log;
    EXPECT_TRUE(presenter.boxes.empty());
}

// Unattended answers are used up in order across the manager and the child it starts. The shortcut
// command takes yes and ok, so the uninstaller that follows receives only no. Stderr is captured
// and discarded to keep that output out of the test log.
TEST_F(ManagerFlowTest, ChildGetsTheUnattendedAnswersTheManagerLeftUnused) {
    WriteRecord(box, {.id = "Old", .name = "Old tracks"});
    FakeChild("kit_revert", ".mup");
    flow.RefreshModList();
    view.selected = 0;
    ::setenv("DLN_ANSWERS", "yes,ok,no", 1);
    ::testing::internal::CaptureStderr();
    flow.MainCUShortCutExecute(); // takes "yes" for its question and "ok" for its report
    flow.MainUninstallExecute();
    EXPECT_NE(ChildLog().find("answers:no\n"), std::string::npos) << ChildLog();
    view.selected = 0;
    flow.MainUninstallExecute(); // the child took the rest: nothing is left
    ::testing::internal::GetCapturedStderr();
    // The variable is now set but empty, so the script prints nothing after "answers:" rather than
    // unset.
    EXPECT_NE(ChildLog().find("answers:\n"), std::string::npos) << ChildLog();
    ::setenv("DLN_ANSWERS", "yes,ok,no,ok", 1);
    ::testing::internal::CaptureStderr();
    view.selected = 0;
    flow.MainCUShortCutExecute();
    flow.MainUninstallExecute();
    ::testing::internal::GetCapturedStderr();
    // With four answers, the shortcut takes the first two and the child gets the remaining two,
    // joined by a comma as given.
    EXPECT_NE(ChildLog().find("answers:no,ok\n"), std::string::npos) << ChildLog();
}

TEST_F(ManagerFlowTest, UninstallShortcutIsADesktopLauncherOfTheShellBridge) {
    WriteRecord(box, {.id = "Old", .name = "Old tracks"});
    flow.RefreshModList();
    view.selected = 0;
    // Yes answers message 80, the question naming the mod, and OK closes message 79, the report.
    // The pair repeats for the second call.
    presenter.answers = {idYes, idOK, idYes, idOK};
    flow.MainCUShortCutExecute();
    flow.MainCUShortCutExecute(); // the same shortcut twice leaves one file
    const std::string name = Format(GetLocalString("main", 50), {"Old tracks"});
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{Format(Message(80), {"Old tracks"}), Message(79),
                                        Format(Message(80), {"Old tracks"}), Message(79)}));
    EXPECT_EQ(presenter.boxes[0].buttons, mbYesNo);
    const std::string desktop = box.home() + "Desktop/";
    EXPECT_EQ(ListDir(desktop), std::vector<std::string>{name + ".desktop"});
    // The launcher runs kit_relay from the manager folder with /u and the record path, each
    // quoted. Path is the manager folder without its trailing slash, cut off by taking size minus
    // one.
    EXPECT_EQ(ReadFile(desktop + name + ".desktop"),
              "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + name + "\nExec=\"" + M() +
                  "kit_relay\" \"/u\" \"" + M() + "installed/configs/Old.uncnf\"\nPath=" +
                  M().substr(0, M().size() - 1) + "\nTerminal=false\n");
    // Only the owner's execute bit is checked; the launcher must be runnable by the user who made
    // it.
    struct stat st {};
    ASSERT_EQ(::stat((desktop + name + ".desktop").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);
}

// The mod name holds a slash, which cannot appear in a file name; the launcher's file name shows
// it as a dash. Answering No writes nothing, not even the Desktop folder.
TEST_F(ManagerFlowTest, ShortcutAnsweredNoWritesNothingAndOddNamesStayOneArgument) {
    WriteRecord(box, {.id = "a$b\"c%d e", .name = "Slash/name"});
    flow.RefreshModList();
    view.selected = 0;
    presenter.answers = {idNo};
    flow.MainCUShortCutExecute();
    EXPECT_EQ(presenter.boxes.size(), 1u);
    EXPECT_FALSE(Exists(box.home() + "Desktop"));

    presenter.answers = {idYes};
    flow.MainCUShortCutExecute();
    // For the id a$b"c%d e, the file holds a\\$b\\"c%%d e: each escaping backslash is doubled and
    // the percent is doubled. The blank stays inside the quotes, so the path remains one argument.
    const std::string file =
        box.home() + "Desktop/" + Format(GetLocalString("main", 50), {"Slash-name"}) + ".desktop";
    ASSERT_TRUE(Exists(file)) << ListDir(box.home() + "Desktop").size();
    // Desktop-entry quoting: \$ \" inside the quotes, %% for %, then the
    // backslashes of the string value doubled.
    EXPECT_NE(
        ReadFile(file).find("\"/u\" \"" + M() + "installed/configs/a\\\\$b\\\\\"c%%d e.uncnf\"\n"),
        std::string::npos)
        << ReadFile(file);
}

// ShowModInfo takes the record's file name. Each call appends one ModInfoTexts, so B's texts are
// infos[1], and B's empty URL and readme fields must not carry A's values.
TEST_F(ManagerFlowTest, ModInformationForTwoModsInARowShowsOnlyTheSecond) {
    WriteRecord(box, {.id = "A",
                      .name = "Alpha",
                      .author = "Ann",
                      .comments = "About alpha",
                      .uninstallable = true,
                      .major = 2,
                      .minor = 5,
                      .support_url = "https://a.example/",
                      .update_url = "https://a.example/up",
                      .license_file = "license.txt",
                      .readme_file = "readme.txt",
                      .install_date = 45000.75});
    // The row's file name differs from the record's own ModID: the dialog shows the record's.
    WriteRecord(box, {.id = "B",
                      .name = "Beta",
                      .author = "Bob",
                      .comments = "About beta",
                      .uninstallable = false,
                      .major = 0,
                      .minor = 1,
                      .install_date = 45001.0});
    flow.ShowModInfo("A");
    flow.ShowModInfo("B");
    ASSERT_EQ(view.infos.size(), 2u);
    const manager::ModInfoTexts& a = view.infos[0];
    // Version, author and identifier are built from aboutmodbox strings with the values filled in;
    // version 2.5 passes major 2 and minor 5 as two arguments.
    EXPECT_EQ(a.version, Format(GetLocalString("aboutmodbox", 1), {2, 5}));
    EXPECT_EQ(a.support_url, "https://a.example/");
    EXPECT_EQ(a.readme_file, "readme.txt");
    EXPECT_TRUE(a.uninstallable);
    // The install date counts days, with the fraction as the time of day. Since .5 is 12:00 per
    // RecordSpec, .75 is 18:00, so the text must contain 18.
    EXPECT_NE(a.installed_date.find("18"), std::string::npos) << a.installed_date;
    const manager::ModInfoTexts& b = view.infos[1];
    EXPECT_EQ(b.caption, GetLocalString("aboutmodbox", 0));
    EXPECT_EQ(b.mod_name, "Beta");
    EXPECT_EQ(b.author, Format(GetLocalString("aboutmodbox", 2), {"Bob"}));
    EXPECT_EQ(b.mod_id, Format(GetLocalString("aboutmodbox", 3), {"B"}));
    EXPECT_EQ(b.comments, "About beta");
    EXPECT_FALSE(b.uninstallable);
    EXPECT_EQ(b.support_url, "");
    EXPECT_EQ(b.readme_file, "");
    EXPECT_EQ(b.readme_file_intro, GetLocalString("aboutmodbox", 10));
    // Exactly midnight: the date alone.
    EXPECT_EQ(b.installed_date,
              Format(GetLocalString("aboutmodbox", 6), {manager::InstallDateText(45001.0)}));
    // A whole day number gives text with no blank (the date alone), while a fraction adds the time
    // after a blank.
    EXPECT_EQ(manager::InstallDateText(45001.0).find(' '), std::string::npos);
    EXPECT_NE(manager::InstallDateText(45001.5).find(' '), std::string::npos);
}

// The file named Outer holds ModID Inner, and the dialog shows Inner. A five-byte file and a
// missing file each produce neither a dialog nor a message box.
TEST_F(ManagerFlowTest, ModInformationUsesTheRecordsOwnIdentifier) {
    WriteRecord(box, {.id = "Inner", .name = "Renamed"}, "Outer");
    flow.ShowModInfo("Outer");
    ASSERT_EQ(view.infos.size(), 1u);
    EXPECT_EQ(view.infos[0].mod_id, Format(GetLocalString("aboutmodbox", 3), {"Inner"}));
    // A record gone or cut short since the list was read shows no dialog.
    WriteFile(M() + "installed/configs/Cut.uncnf", "short");
    flow.ShowModInfo("Cut");
    flow.ShowModInfo("Gone");
    EXPECT_EQ(view.infos.size(), 1u);
    EXPECT_TRUE(presenter.boxes.empty());
}

// The test does not fix the list's order, so FindModRow on the refreshed rows computes the row
// that the last match should reach.
TEST_F(ManagerFlowTest, SearchSelectsOrShowsTheLastMatch) {
    WriteRecord(box, {.id = "T1", .name = "Truck pack", .author = "Ann"});
    flow.RefreshModList();
    WriteRecord(box, {.id = "T2", .name = "TRAILER", .author = "Bob"});
    WriteRecord(box, {.id = "T3", .name = "Big truck", .author = "Ann"});
    flow.RefreshModList();
    const int last_tr = manager::FindModRow(flow.Rows(), "tr", manager::kSearchName);
    ASSERT_GE(last_tr, 0);

    flow.SearchPanelSearch("tr", manager::kSearchName, manager::kFoundSelect);
    EXPECT_EQ(view.events, std::vector<std::string>{"select " + std::to_string(last_tr)});

    view.events.clear();
    view.selected = 1;
    // With kFoundShowInfo the list gets focus and the match's information opens, while the
    // selection stays at row 1.
    flow.SearchPanelSearch("tr", manager::kSearchName, manager::kFoundShowInfo);
    EXPECT_EQ(view.events,
              (std::vector<std::string>{"focus list", "info " + flow.Rows()[last_tr].name}));
    EXPECT_EQ(view.selected, 1);

    view.events.clear();
    // An empty search text, an author text no mod has, and an empty quick search each show message
    // 64 and leave the view and its selection untouched.
    flow.SearchPanelSearch("", manager::kSearchName, manager::kFoundSelect);
    flow.SearchPanelSearch("zz", manager::kSearchAuthor, manager::kFoundSelect);
    flow.QuickSearch("");
    EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, Message(64)));
    EXPECT_TRUE(view.events.empty());
    EXPECT_EQ(view.selected, 1);
}

// QuickSearch rereads the search field and found-action from settings on each call. Setting both
// to 1 switches to author and show-information, so "ze" finds the author Zed and opens Alpha's
// information. "ALPHA" matching Alpha shows the match ignores case.
TEST_F(ManagerFlowTest, QuickSearchReadsItsSettingsEveryTime) {
    WriteRecord(box, {.id = "A1", .name = "Alpha", .author = "Zed"});
    flow.RefreshModList();
    flow.QuickSearch("alp"); // defaults: name, select
    EXPECT_EQ(view.events, std::vector<std::string>{"select 0"});
    settings::SetSearchOn(1);
    settings::SetSearchFoundAction(1);
    view.events.clear();
    flow.QuickSearch("ze");
    EXPECT_EQ(view.events, (std::vector<std::string>{"focus list", "info Alpha"}));
    // Values no dialog writes count as the first choice.
    settings::SetSearchOn(7);
    settings::SetSearchFoundAction(-3);
    view.events.clear();
    flow.QuickSearch("ALPHA");
    EXPECT_EQ(view.events, std::vector<std::string>{"select 0"});
}

// With no help folder, message 63 names the language in effect when no setting exists, russian
// here. Once an english guide exists and settings.ini selects english, the view is asked to open
// that guide.
TEST_F(ManagerFlowTest, HelpOpensTheLanguagesGuideOrSaysItIsMissing) {
    fs::remove_all(M() + "help"); // the shipped guides, when the build made them
    flow.HelpContentsExecute();
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{Format(Message(63), {"russian"})});
    WriteFile(M() + "help/h_english.pdf", "%PDF");
    IniFile(M() + "settings.ini").WriteString("general", "language", "english");
    flow.HelpContentsExecute();
    EXPECT_EQ(view.events, std::vector<std::string>{"open " + M() + "help/h_english.pdf"});
}

// Exit empties cashe, subfolders included, but keeps the folder itself, then asks the view to
// terminate.
TEST_F(ManagerFlowTest, ExitEmptiesTheCacheAndEnds) {
    WriteFile(M() + "cashe/prm_left.mip", "x");
    WriteFile(M() + "cashe/system/config.spcnf", "x");
    flow.MainExitExecute();
    EXPECT_TRUE(ListDir(M() + "cashe").empty());
    EXPECT_TRUE(Exists(M() + "cashe"));
    EXPECT_EQ(view.events, std::vector<std::string>{"terminate"});
}

// The sandbox as installed has a game the locator finds, so the flow shows no folder dialog and no
// box.
TEST_F(ManagerFlowTest, AGameFoundAnywhereIsNeverAskedFor) {
    flow.AskGameFolderIfMissing();
    EXPECT_TRUE(view.events.empty());
    EXPECT_TRUE(presenter.boxes.empty());
}

// Only the manager's own dir entry is left in the machine values, so no game is found until the
// flow stores the player's folder.
TEST_F(ManagerFlowTest, WithoutAGameThePlayersConfirmedFolderIsRememberedForEveryProgram) {
    box.SetMachineValues({{"Software\\QOX\\soft\\dln_skinmanager", {{"dir", M()}}}});
    const std::string chosen = box.root() + "/Games/Dustline";
    // A BIN/Dln.exe file is what lets the chosen folder pass as the game here; its contents are
    // never run.
    WriteFile(chosen + "/BIN/Dln.exe", "not a real program");
    fs::create_directories(box.root() + "/empty");
    struct Case {
        const char* name;
        std::vector<std::string> folders;
        std::deque<int> answers;
        bool remembered;
        std::size_t questions; // folder dialogs shown
    };
    // "cancelled": one dialog, nothing stored. "a folder without the game…": an OK box naming the
    // empty folder, a second dialog, then Yes stores the game. "the game, but not this one": No
    // rejects the game folder, and the second dialog is cancelled because game_folders has run
    // out.
    const Case cases[] = {
        {"cancelled", {}, {}, false, 1},
        {"a folder without the game, then the game",
         {box.root() + "/empty", chosen},
         {idOK, idYes},
         true,
         2},
        {"the game, but not this one", {chosen}, {idNo}, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resetting the values each round stops one case's stored folder from letting the next
        // case find the game without asking.
        box.SetMachineValues({{"Software\\QOX\\soft\\dln_skinmanager", {{"dir", M()}}}});
        view.events.clear();
        view.game_folders = c.folders;
        presenter.boxes.clear();
        presenter.answers = c.answers;
        flow.AskGameFolderIfMissing();
        EXPECT_EQ(view.events.size(), c.questions);
        GameLocation game = LocateGame();
        EXPECT_EQ(game.found, c.remembered);
        if (c.remembered) {
            // The stored folder gains a trailing slash, which is also how message 90 shows it.
            EXPECT_EQ(game.folder, chosen + "/");
            ASSERT_EQ(presenter.boxes.size(), 2u);
            EXPECT_NE(presenter.boxes[0].text.find(box.root() + "/empty"), std::string::npos);
            EXPECT_EQ(presenter.boxes[1].text, Format(Message(90), {Message(60), chosen + "/"}));
        }
    }
}

} // namespace
} // namespace dln::test
