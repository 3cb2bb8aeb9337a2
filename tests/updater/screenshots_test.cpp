// The updater's and the patch installer's windows, rendered offscreen in both
// shipped languages into build/screenshots/, and checked for clipped texts.

#include "patcher/delta_applyfrm.h"
#include "updater/mainfrm.h"
#include "updater/patch_fixture.h"

#include "common/ini_file.h"
#include "common/language.h"
#include "format/format.h"
#include "testkit/testkit.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

std::string ShotPath(const std::string& name) {
    // Pictures go to DLN_BINARY_DIR/screenshots/, which is created if absent;
    // "delta_apply_english" becomes delta_apply_english.png there, replaced on every run.
    const std::string folder = std::string(DLN_BINARY_DIR) + "/screenshots/";
    fs::create_directories(folder);
    return folder + name + ".png";
}

// The text needs no more room than the label has.
void ExpectFits(const QLabel* label) {
    // The text is measured inside the label's contents rectangle with its own alignment and wrap
    // flag, so wrapped text that needs more lines than fit shows up as a greater height.
    QRect needed = label->fontMetrics().boundingRect(label->contentsRect(),
                                                     static_cast<int>(label->alignment()) |
                                                         (label->wordWrap() ? Qt::TextWordWrap : 0),
                                                     label->text());
    EXPECT_LE(needed.height(), label->contentsRect().height()) << label->text().toStdString();
    EXPECT_LE(needed.width(), label->contentsRect().width()) << label->text().toStdString();
}

// Only the keys the window uses are given in Russian.
const char* const kRussianPatch = "[strings]\r\n"
                                  "ls_0=Обновление %s\r\n"
                                  "ls_1=Подготовка к установке обновления...\r\n"
                                  "ls_2=Установка обновления...\r\n"
                                  "ls_5=Копирование %s в %s\r\n"
                                  "ls_6=Установить обновление %s?%s%s\r\n";

class ScreenshotTest : public ::testing::Test {
protected:
    // One QApplication serves the whole suite; argc and argv are static because QApplication keeps
    // referring to them while it lives.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "screenshots";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    static QApplication* app;
};
QApplication* ScreenshotTest::app = nullptr;

TEST_F(ScreenshotTest, UpdaterWindowInBothLanguages) {
    Sandbox box;
    box.InstallPrograms({});
    for (const char* language : {"english", "russian"}) {
        SCOPED_TRACE(language);
        // The language is written before the form is built, so the form reads it as it is
        // constructed.
        IniFile(box.manager() + "settings.ini").WriteString("general", "language", language);
        updater::TMainFrm form("");
        form.show();
        QApplication::processEvents();
        // The window title must be message 81 in the chosen language.
        EXPECT_EQ(form.windowTitle().toStdString(), GetMessageString(81));
        // The downloading state joins message 78 with message 84 filled with a sample byte count,
        // the longest of the three texts.
        const std::pair<const char*, std::string> states[] = {
            {"opened", GetMessageString(74)},
            {"checking", GetMessageString(75)},
            {"downloading", GetMessageString(78) + "\n" +
                                Format(GetMessageString(84), {static_cast<std::int64_t>(48213)})},
        };
        for (const auto& [state, text] : states) {
            form.StatusLbl->setText(QString::fromStdString(text));
            QApplication::processEvents();
            ExpectFits(form.StatusLbl);
            // Each state's text is set, laid out, checked for fit and saved as its own picture.
            form.grab().save(QString::fromStdString(
                ShotPath(std::string("fresh_fetch_") + language + "_" + state)));
        }
        form.hide();
    }
}

TEST_F(ScreenshotTest, PatchInstallerWindowInBothLanguages) {
    Sandbox box;
    for (const char* language : {"english", "russian"}) {
        SCOPED_TRACE(language);
        // Each language gets its own patch folder, so the two forms read separate language files.
        const std::string folder = box.root() + "/patch_" + language + "/";
        PatchSpec spec;
        spec.patch_ini = "[general]\r\nupdateversion=1.5\r\n";
        // An empty language makes WritePatchFolder write PatchLanguage(), the English texts.
        spec.language = std::string(language) == "russian" ? kRussianPatch : "";
        WritePatchFolder(folder, spec);
        patcher::Tdelta_applyfrm form(folder);
        // FormCreate reads the patch folder; if it fails, the rest of the test would run on an
        // empty form, so the test stops.
        ASSERT_TRUE(form.FormCreate());
        form.show();
        QApplication::processEvents();
        ExpectFits(form.ProgressLbl);
        form.grab().save(QString::fromStdString(ShotPath(std::string("delta_apply_") + language)));
        // A long destination keeps its file name in view.
        form.SetStatus(Format(GetLocalStringFrom(folder + "system/language.lng", "strings", 5),
                              {"dln_hub", box.manager() + std::string(80, 'x') + "/dln_hub"}));
        // ls_5 is filled with the file name and a destination padded with 80 x's; after layout the
        // label must still fit and end with the file name.
        QApplication::processEvents();
        ExpectFits(form.ProgressLbl);
        EXPECT_TRUE(form.ProgressLbl->text().endsWith("/dln_hub"));
        // A part-filled progress bar makes the copying screenshot show progress.
        form.ProgressBar->setValue(3);
        form.grab().save(
            QString::fromStdString(ShotPath(std::string("delta_apply_") + language + "_copying")));
        form.hide();
    }
}

} // namespace
} // namespace dln::test
