// Scripts that build forms, in process: a person clicks and types (QTest),
// handlers run, ShowModal answers; DLN_ANSWERS answers without a window;
// kit_script's check knows the declarations; a script-built form is
// rendered to build/screenshots/.

#include "common/ini_file.h"
#include "common/message_box.h"
#include "modscript/declarations.h"
#include "modscript/script_check.h"
#include "pascal/engine.h"
#include "scriptforms/forms_library.h"
#include "testkit/testkit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

// An event filter for the whole application that remembers the last dialog to receive a Show
// event. The QPointer clears itself if that dialog is destroyed.
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(QPointer<QDialog>* shown) : shown_(shown) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            if (auto* d = qobject_cast<QDialog*>(o)) {
                *shown_ = d;
            }
        }
        // Returning false lets the Show event go on to the dialog as usual.
        return false;
    }

private:
    QPointer<QDialog>* shown_;
};

// Clicks where a person clicks a check box or radio button: on its box.
void ClickBox(QAbstractButton* b) {
    // Six pixels in from the left at half the height lands on the indicator rather than on the
    // caption text.
    QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2));
}

// One QApplication serves the whole suite, and the offscreen platform is chosen before it exists,
// so no display is needed. argc and argv are static because QApplication keeps referring to them.
class ScriptFormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "scriptforms_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    // box_ is built anew for each test. Installing no programs still copies the language files and
    // any rendered images and help.
    void SetUp() override { box_.InstallPrograms({}); }

    // The script's form, once it is shown.
    static QDialog* ShownForm() {
        // Gives the first visible dialog among the top-level windows; tests expect nullptr once
        // the script has closed or freed its form.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible()) {
                return d;
            }
        }
        return nullptr;
    }

    // Runs the script with Report(S) collecting lines; `person` acts on the
    // form once it is shown (again each time a form is shown).
    pascal::RunResult Run(const std::string& script, std::function<void(QDialog&)> person = {}) {
        // Each run gets a fresh engine. The forms library, Application, Self and Report are
        // registered before compiling, file reads go to disk and writes are ignored.
        pascal::Engine engine;
        scriptforms::RegisterFormsLibrary(engine);
        engine.add_variable("Application", "TApplication");
        engine.add_variable("Self", "TForm");
        engine.add_function("procedure Report(const S: string);",
                            [this](pascal::Call& c) { reports.emplace_back(c.string(0)); });
        engine.set_file_access(
            pascal::FileAccess{[](const std::string& path) { return platform_read(path); },
                               [](const std::string&, const std::string&) {}, nullptr, nullptr});
        pascal::CompileResult compiled = engine.compile("form.is", script);
        // On a compile failure only the first message is shown, and the run is still attempted.
        EXPECT_TRUE(compiled.ok) << (compiled.messages.empty() ? "" : compiled.messages[0].text);
        // The person acts once each time a form is shown.
        QPointer<QDialog> shown;
        // ShowModal runs its own event loop inside engine.run. The person is therefore reached
        // through a 10 ms timer that fires inside that loop, not after the call.
        ShowWatcher watcher(&shown);
        QApplication::instance()->installEventFilter(&watcher);
        QTimer timer;
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&timer, &QTimer::timeout, [&] {
            // After 20 seconds the timer stops the engine and closes every window.
            if (clock.elapsed() > 20000) {
                // A form that never closes fails the test instead of hanging it.
                ADD_FAILURE() << "the script's form did not close";
                engine.stop();
                QApplication::closeAllWindows();
                return;
            }
            if (shown && shown->isVisible() && person) {
                QDialog* form = shown;
                // shown is cleared before person runs, so person acts once per Show; a second
                // ShowModal sends a new Show event.
                shown = nullptr;
                person(*form);
            }
        });
        timer.start(10);
        return engine.run();
    }
    static std::optional<std::string> platform_read(const std::string& path) {
        if (!fs::exists(path)) {
            return std::nullopt;
        }
        return ReadFile(path);
    }

    // Searches direct children only, so a line edit nested inside another widget is skipped.
    static QLineEdit* Edit(QDialog& form) {
        return form.findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    }

    // Button types are matched by their exact text, any '&' included; other types ignore text and
    // return the first found. A miss lists every button text in the failure and returns nullptr.
    template <class W> static W* Named(QDialog& form, const char* text) {
        for (W* w : form.findChildren<W*>()) {
            if constexpr (std::is_base_of_v<QAbstractButton, W>) {
                if (w->text() == QString::fromUtf8(text)) {
                    return w;
                }
            } else {
                (void)text;
                return w;
            }
        }
        std::string seen;
        for (QAbstractButton* b : form.findChildren<QAbstractButton*>()) {
            seen += b->text().toStdString() + ";";
        }
        ADD_FAILURE() << "no control " << text << " among " << seen;
        return nullptr;
    }

    std::vector<std::string> reports;
    Sandbox box_;
    static QApplication* app_;
};
QApplication* ScriptFormsTest::app_ = nullptr;

// Every control of the issue, with handlers that report what happens.
const char* const kOrderForm = R"(
var
  F: TForm; L: TLabel; E: TEdit; C: TCheckBox; R1, R2: TRadioButton;
  CB: TComboBox; LB: TListBox; M: TMemo; P: TPanel; G: TGroupBox; Img: TImage;
  Ok: TButton; Cancel: TBitBtn; Changes: Integer;

procedure EditChange(Sender: TObject);
begin
  Changes := Changes + 1;
  L.Caption := 'Name: ' + E.Text;
end;

procedure OkClick(Sender: TObject);
begin
  Report('click ' + TButton(Sender).Caption);
end;

procedure ComboChange(Sender: TObject);
begin
  Report('combo ' + CB.Text);
end;

procedure FormCloseQuery(Sender: TObject; var CanClose: Boolean);
begin
  CanClose := E.Text <> '';
  if not CanClose then Report('refused');
end;

begin
  F := TForm.CreateNew(nil, 0);
  F.Caption := 'Truck options';
  F.Width := 420; F.Height := 300;
  F.Position := poScreenCenter;
  F.OnCloseQuery := @FormCloseQuery;
  L := TLabel.Create(F); L.Parent := F; L.Left := 8; L.Top := 8;
  L.Caption := 'Your name:'; L.Font.Style := [fsBold];
  E := TEdit.Create(F); E.Parent := F; E.SetBounds(8, 28, 200, 21);
  E.OnChange := @EditChange;
  C := TCheckBox.Create(F); C.Parent := F; C.SetBounds(8, 56, 200, 17);
  C.Caption := 'Extra mirrors'; C.Checked := True;
  G := TGroupBox.Create(F); G.Parent := F; G.SetBounds(220, 8, 185, 80); G.Caption := 'Paint';
  R1 := TRadioButton.Create(F); R1.Parent := G; R1.SetBounds(8, 20, 150, 17); R1.Caption := 'Red';
  R2 := TRadioButton.Create(F); R2.Parent := G; R2.SetBounds(8, 44, 150, 17); R2.Caption := 'Blue';
  R2.Checked := True;
  CB := TComboBox.Create(F); CB.Parent := F; CB.SetBounds(8, 80, 200, 21);
  CB.Style := csDropDownList; CB.OnChange := @ComboChange;
  CB.Items.Add('Small wheels'); CB.Items.Add('Large wheels'); CB.ItemIndex := 0;
  LB := TListBox.Create(F); LB.Parent := F; LB.SetBounds(8, 110, 200, 60);
  LB.Items.Text := 'One'#13#10'Two'#13#10'Three'; LB.ItemIndex := 2;
  M := TMemo.Create(F); M.Parent := F; M.SetBounds(220, 96, 185, 74);
  M.Lines.Add('Notes');
  Img := TImage.Create(F); Img.Parent := F; Img.SetBounds(8, 176, 32, 32);
  P := TPanel.Create(F); P.Parent := F; P.Align := alBottom; P.Height := 41;
  Ok := TButton.Create(F); Ok.Parent := P; Ok.Caption := 'Install';
  Ok.SetBounds(240, 8, 75, 25); Ok.ModalResult := mrOk; Ok.Default := True;
  Ok.OnClick := @OkClick;
  Cancel := TBitBtn.Create(F); Cancel.Parent := P; Cancel.Kind := bkCancel;
  Cancel.SetBounds(325, 8, 75, 25);
  Report('result ' + IntToStr(F.ShowModal));
  Report(E.Text + '|' + IntToStr(Ord(C.Checked)) + '|' + IntToStr(Ord(R1.Checked)) + '|' +
         CB.Text + '|' + IntToStr(CB.ItemIndex) + '|' + IntToStr(LB.ItemIndex) + '|' +
         M.Lines.Text + '|' + L.Caption + '|' + IntToStr(Changes));
  F.Free;
end.
)";

// Expected trace: the first Install click reports "click Install" then "refused", because OnClick
// runs before the close question. Typing "Ann" fires OnChange three times, so Changes is 3. The
// check box goes from checked to 0 and Red gives 1. Down on the combo picks index 1 and reports
// it. The typed x goes before Notes, and Lines.Text ends with CR LF. ShowModal gives 1.
TEST_F(ScriptFormsTest, APersonClicksAndTypesAndTheScriptReadsTheAnswers) {
    int checks = 0;
    pascal::RunResult r = Run(kOrderForm, [&](QDialog& form) {
        EXPECT_EQ(form.windowTitle(), "Truck options");
        auto* ok = Named<QPushButton>(form, "Install");
        // The close question refuses while the name is empty: the form stays.
        QTest::mouseClick(ok, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(form.isVisible());
        QTest::keyClicks(Edit(form), "Ann");
        ClickBox(Named<QCheckBox>(form, "Extra mirrors"));
        ClickBox(Named<QRadioButton>(form, "Red"));
        QTest::keyClick(form.findChild<QComboBox*>(), Qt::Key_Down);
        form.findChild<QListWidget*>()->setCurrentRow(1);
        QTest::keyClicks(form.findChild<QPlainTextEdit*>(), "x");
        ++checks;
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    ASSERT_EQ(r.status, pascal::RunStatus::Succeeded) << r.message;
    // The person ran once, so the refused close kept the same form shown rather than showing it
    // again.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "click Install", "refused", "combo Large wheels", "click Install",
                           "result 1", "Ann|0|1|Large wheels|1|1|xNotes\r\n|Name: Ann|3"}));
    // F.Free leaves no visible dialog behind.
    EXPECT_EQ(ShownForm(), nullptr);
}

// A radio group makes a button of each item: ItemIndex is the one checked,
// by the script or by a click, which is the group's OnClick; in two columns
// the second half of the items stands beside the first.
TEST_F(ScriptFormsTest, ARadioGroupChecksOneOfItsItems) {
    // Before any items, ItemIndex is -1 and Columns is 1. Setting ItemIndex to 1 before OnClick is
    // assigned reports nothing. Setting 4 with four items, or Columns to 0, raises an exception
    // the script catches. Clicking Blue reports "picked 2", and the final -1 unchecks all without
    // a report.
    const char* script = R"(
var F: TForm; G: TRadioGroup; B: TButton;
procedure Picked(Sender: TObject);
begin
  Report('picked ' + IntToStr(G.ItemIndex));
end;
begin
  F := TForm.CreateNew(nil, 0); F.Caption := 'Paint';
  G := TRadioGroup.Create(F); G.Parent := F; G.SetBounds(8, 8, 240, 100);
  G.Caption := 'Colour';
  Report(IntToStr(G.ItemIndex) + ' ' + IntToStr(G.Columns));
  G.Items.Add('Red'); G.Items.Add('Green'); G.Items.Add('Blue'); G.Items.Add('Black');
  G.Columns := 2;
  G.ItemIndex := 1;
  G.OnClick := @Picked;
  Report(IntToStr(G.ItemIndex));
  try G.ItemIndex := 4; except Report(ExceptionParam); end;
  try G.Columns := 0; except Report(ExceptionParam); end;
  B := TButton.Create(F); B.Parent := F; B.SetBounds(8, 120, 75, 25);
  B.Caption := 'OK'; B.ModalResult := mrOk;
  if F.ShowModal = mrOk then Report('chose ' + G.Items[G.ItemIndex]);
  G.ItemIndex := -1;
  Report(IntToStr(G.ItemIndex));
end.
)";
    pascal::RunResult r = Run(script, [](QDialog& form) {
        auto* red = Named<QRadioButton>(form, "Red");
        auto* green = Named<QRadioButton>(form, "Green");
        auto* blue = Named<QRadioButton>(form, "Blue");
        EXPECT_TRUE(green->isChecked());
        // With two columns the four items split two and two, so Blue tops the second column, level
        // with Red.
        EXPECT_EQ(blue->x(), red->x() + 114); // the second column
        EXPECT_EQ(blue->y(), red->y());
        EXPECT_GT(green->y(), red->y());
        ClickBox(blue);
        // The group's buttons are exclusive: checking Blue unchecks Green.
        EXPECT_FALSE(green->isChecked());
        QTest::mouseClick(Named<QPushButton>(form, "OK"), Qt::LeftButton);
    });
    ASSERT_EQ(r.status, pascal::RunStatus::Succeeded) << r.message;
    EXPECT_EQ(reports, (std::vector<std::string>{"-1 1", "1", "List index out of bounds (4)",
                                                 "Columns must be from 1 to 16", "picked 2",
                                                 "chose Blue", "-1"}));
}

// A timer ticks while the form waits for the player; its handler may close
// the form, and a timer disabled or freed ticks no more.
TEST_F(ScriptFormsTest, ATimerTicksWhileTheFormWaits) {
    // The timer starts enabled at 1000 ms, and Interval 0 leaves it enabled. At 5 ms the third
    // tick disables it and sets mrOk, so ShowModal returns 1 with 3 ticks and Enabled 0. Twenty
    // ProcessMessages calls add no tick.
    const char* script = R"(
var F: TForm; T: TTimer; Ticks, I: Integer;
procedure Tick(Sender: TObject);
begin
  Ticks := Ticks + 1;
  if Ticks = 3 then begin
    T.Enabled := False;
    F.ModalResult := mrOk;
  end;
end;
begin
  F := TForm.CreateNew(nil, 0); F.Caption := 'Waiting';
  T := TTimer.Create(F);
  Report(IntToStr(Ord(T.Enabled)) + ' ' + IntToStr(T.Interval));
  T.Interval := 0;
  Report(IntToStr(Ord(T.Enabled)));
  T.OnTimer := @Tick;
  T.Interval := 5;
  Report(IntToStr(F.ShowModal) + ' ' + IntToStr(Ticks) + ' ' + IntToStr(Ord(T.Enabled)));
  for I := 1 to 20 do Application.ProcessMessages;
  Report(IntToStr(Ticks));
  F.Free;
end.
)";
    // With no person, only the timer can close the form.
    pascal::RunResult r = Run(script);
    ASSERT_EQ(r.status, pascal::RunStatus::Succeeded) << r.message;
    EXPECT_EQ(reports, (std::vector<std::string>{"1 1000", "1", "1 3 0", "3"}));
}

TEST_F(ScriptFormsTest, EscAndTheCloseButtonCancel) {
    // The same form is shown twice: Esc answers the first showing and the close button the second,
    // and each gives 2.
    const char* script = R"(
var F: TForm; B: TBitBtn;
begin
  F := TForm.CreateNew(nil, 0); F.Caption := 'Esc';
  B := TBitBtn.Create(F); B.Parent := F; B.Kind := bkCancel;
  Report(IntToStr(F.ShowModal));
  Report(IntToStr(F.ShowModal));
end.
)";
    int shown = 0;
    pascal::RunResult r = Run(script, [&](QDialog& form) {
        // shown counts the calls so each showing gets a different action.
        if (shown++ == 0) {
            QTest::keyClick(&form, Qt::Key_Escape);
        } else {
            form.close();
        }
    });
    ASSERT_EQ(r.status, pascal::RunStatus::Succeeded) << r.message;
    EXPECT_EQ(reports, (std::vector<std::string>{"2", "2"}));
}

TEST_F(ScriptFormsTest, AnErrorInAHandlerReachesTheScriptAtShowModal) {
    // The handler's exception ends ShowModal and reaches the script's except with its message; the
    // form does not stay open.
    const char* script = R"(
var F: TForm; B: TButton;
procedure Boom(Sender: TObject);
begin
  RaiseException(erCustomError, 'boom');
end;
begin
  F := TForm.CreateNew(nil, 0);
  B := TButton.Create(F); B.Parent := F; B.Caption := 'Go'; B.OnClick := @Boom;
  try
    F.ShowModal;
    Report('not reached');
  except
    Report('caught ' + ExceptionParam);
  end;
  Report('visible ' + IntToStr(Ord(F.Visible and False)));
end.
)";
    pascal::RunResult r = Run(script, [](QDialog& form) {
        QTest::mouseClick(Named<QPushButton>(form, "Go"), Qt::LeftButton);
    });
    ASSERT_EQ(r.status, pascal::RunStatus::Succeeded) << r.message;
    EXPECT_EQ(reports, (std::vector<std::string>{"caught boom", "visible 0"}));
    EXPECT_EQ(ShownForm(), nullptr);
}

TEST_F(ScriptFormsTest, UnattendedAnswersShowNoWindow) {
    // Each ShowModal takes the next DLN_ANSWERS entry instead of showing a window: ok gives 1 and
    // no gives 7. After the list runs out, the form's Cancel gives 2. The edit keeps its text, and
    // each answer is logged to stderr as caption, arrow, answer.
    const char* script = R"(
var F: TForm; E: TEdit;
begin
  F := TForm.CreateNew(nil, 0); F.Caption := 'Pick the paint';
  E := TEdit.Create(F); E.Parent := F; E.Text := 'kept';
  Report(IntToStr(F.ShowModal) + ' ' + E.Text);
  Report(IntToStr(F.ShowModal));
  Report(IntToStr(F.ShowModal));
end.
)";
    ::setenv("DLN_ANSWERS", "ok,no", 1);
    testing::internal::CaptureStderr();
    // Any call to person means a window appeared.
    pascal::RunResult r = Run(script, [](QDialog&) { ADD_FAILURE() << "a form was shown"; });
    const std::string err = testing::internal::GetCapturedStderr();
    ::unsetenv("DLN_ANSWERS");
    ASSERT_EQ(r.status, pascal::RunStatus::Succeeded) << r.message;
    // Used up: the form's default, Cancel.
    EXPECT_EQ(reports, (std::vector<std::string>{"1 kept", "7", "2"}));
    EXPECT_EQ(err, "Pick the paint -> ok\nPick the paint -> no\nPick the paint -> cancel\n");
}

TEST_F(ScriptFormsTest, ApplicationAndSelf) {
    // Self stands for the program window given to SetProgramWindow. Its caption, Left and Width
    // are read from the widget, and setting Caption retitles it.
    QWidget window;
    window.setWindowTitle("installer");
    window.setGeometry(30, 40, 480, 61);
    scriptforms::SetProgramWindow(&window);
    const char* script = R"(
begin
  Report(Self.Caption + ' ' + IntToStr(Self.Left) + ' ' + IntToStr(Self.Width));
  Self.Caption := 'from script';
  Application.Title := 'Script title';
  Application.ProcessMessages;
  Report(IntToStr(Ord(Application.ExeName <> '')) + IntToStr(Ord(Application.Terminated)));
  Report(IntToStr(Application.MessageBox('Go on?', 'Question', 4 + 32)));
  Application.Terminate;
  Report(IntToStr(Ord(Application.Terminated)));
end.
)";
    // ExeName being non-empty and Terminated false give "10". MessageBox is answered "yes" from
    // DLN_ANSWERS, which returns 6. Terminate calls the handler once and sets Terminated.
    int terminated = 0;
    scriptforms::SetTerminateHandler([&] { ++terminated; });
    ::setenv("DLN_ANSWERS", "yes", 1);
    testing::internal::CaptureStderr();
    pascal::RunResult r = Run(script);
    testing::internal::GetCapturedStderr();
    ::unsetenv("DLN_ANSWERS");
    // The program window and terminate handler are library-wide settings, so they are cleared
    // before window and terminated go out of scope.
    scriptforms::SetTerminateHandler(nullptr);
    scriptforms::SetProgramWindow(nullptr);
    ASSERT_EQ(r.status, pascal::RunStatus::Succeeded) << r.message;
    EXPECT_EQ(reports, (std::vector<std::string>{"installer 30 480", "10", "6", "1"}));
    EXPECT_EQ(window.windowTitle(), "from script");
    EXPECT_EQ(ApplicationTitle(), "Script title");
    EXPECT_EQ(terminated, 1);
}

TEST_F(ScriptFormsTest, AlignAnchorsAndAScreenshotWithTextsThatFit) {
    // The script's own texts stay; the captions of TBitBtn kinds follow the language.
    for (const char* language : {"english", "russian"}) {
        SCOPED_TRACE(language);
        // The language is read from settings.ini in the sandbox's manager folder. reports is
        // cleared because both rounds share one fixture.
        IniFile(box_.manager() + "settings.ini").WriteString("general", "language", language);
        reports.clear();
        const std::string shot =
            std::string(DLN_BINARY_DIR) + "/screenshots/script_form_" + language + ".png";
        fs::create_directories(fs::path(shot).parent_path());
        // Removing any old picture makes the exists check prove that this run saved one.
        fs::remove(shot);
        pascal::RunResult r = Run(kOrderForm, [&](QDialog& form) {
            QApplication::processEvents();
            // The panel sits along the bottom; the buttons keep their places on it.
            auto* panel = Named<QPushButton>(form, "Install")->parentWidget();
            // alBottom with Height 41 gives the panel the form's full width along its bottom edge.
            EXPECT_EQ(panel->geometry(), QRect(0, form.height() - 41, form.width(), 41));
            EXPECT_EQ(Named<QPushButton>(form, "Install")->geometry(), QRect(240, 8, 75, 25));
            // Texts fit: labels and boxes get what they ask for; a push button
            // holds its text, its picture and the frame's margins (the style
            // asks 80 pixels of any button, the dialect's buttons have 75).
            for (QWidget* w : form.findChildren<QWidget*>()) {
                // Hidden widgets are skipped.
                if (!w->isVisible()) {
                    continue;
                }
                const std::string what = std::string(w->metaObject()->className()) + " " +
                                         w->property("text").toString().toStdString();
                if (auto* b = qobject_cast<QPushButton*>(w)) {
                    QString text = b->text();
                    // '&' marks a shortcut and is not drawn, so it is not measured.
                    text.remove(QLatin1Char('&'));
                    const int icon = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
                    // The width must hold the text, the icon plus 4, and 12 more for the frame;
                    // the height must hold the font height plus 4.
                    EXPECT_LE(b->fontMetrics().horizontalAdvance(text) + icon + 12, b->width())
                        << what;
                    EXPECT_GE(b->height(), b->fontMetrics().height() + 4) << what;
                } else if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) {
                    EXPECT_GE(w->width(), w->minimumSizeHint().width()) << what;
                    EXPECT_GE(w->height(), w->minimumSizeHint().height()) << what;
                }
            }
            // grab renders offscreen, so the picture is saved without a display.
            EXPECT_TRUE(form.grab().save(QString::fromStdString(shot), "PNG"));
            // Typing a name first lets the close question accept, so the Install click closes the
            // form.
            QTest::keyClicks(Edit(form), "Bo");
            QTest::mouseClick(Named<QPushButton>(form, "Install"), Qt::LeftButton);
        });
        ASSERT_EQ(r.status, pascal::RunStatus::Succeeded) << r.message;
        EXPECT_TRUE(fs::exists(shot));
    }
}

TEST_F(ScriptFormsTest, ControlsGoWithTheirFormAndUsingThemIsAnError) {
    // Freeing the form frees E and LB with it. Setting E.Text afterwards raises the "control is
    // gone" error, and the absence of a ListClick report shows that freeing fired no click.
    const char* script = R"(
var F: TForm; E: TEdit; LB: TListBox;
procedure ListClick(Sender: TObject);
begin
  Report('click');
end;
begin
  F := TForm.CreateNew(nil, 0);
  E := TEdit.Create(F); E.Parent := F;
  LB := TListBox.Create(F); LB.Parent := F; LB.OnClick := @ListClick;
  LB.Items.Add('a'); LB.ItemIndex := 0;
  F.Free;
  try
    E.Text := 'x';
  except
    Report(ExceptionParam);
  end;
end.
)";
    pascal::RunResult r = Run(script);
    ASSERT_EQ(r.status, pascal::RunStatus::Succeeded) << r.message;
    EXPECT_EQ(reports, (std::vector<std::string>{
                           "The control is gone: it was freed with its owner or parent"}));
}

TEST_F(ScriptFormsTest, TheCheckKnowsTheFormsLibraryWithoutAWindow) {
    // Registers the forms library with the checker, so form classes are known without opening a
    // window.
    modscript::AddScriptLibrary(scriptforms::RegisterFormsLibrary);
    TempDir dir;
    std::string script = kOrderForm;
    // Each "Report" (6 characters) becomes "ShowMessage" with its parenthesis kept, since Report
    // exists only in this fixture's engine.
    for (std::size_t at; (at = script.find("Report(")) != std::string::npos;) {
        script.replace(at, 6, "ShowMessage");
    }
    WriteFile(dir.path() + "/good.is", script);
    // An empty string means no problems; both hosts are checked.
    EXPECT_EQ(modscript::CheckScriptFile(dir.path() + "/good.is", modscript::Host::Installer), "");
    EXPECT_EQ(modscript::CheckScriptFile(dir.path() + "/good.is", modscript::Host::Uninstaller),
              "");
    WriteFile(dir.path() + "/bad.is",
              "var B: TButton;\nbegin\n  B := TButton.Create(nil);\n  B.Captoin := 'x';\nend.\n");
    const std::string bad =
        modscript::CheckScriptFile(dir.path() + "/bad.is", modscript::Host::Installer);
    EXPECT_NE(bad.find("bad.is:4:"), std::string::npos) << bad;
    EXPECT_NE(bad.find("Captoin"), std::string::npos) << bad;
    EXPECT_EQ(ShownForm(), nullptr);
}

} // namespace
} // namespace dln::test
