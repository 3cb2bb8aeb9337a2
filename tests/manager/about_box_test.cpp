// The about box: the credits, their endless scroll, and the window's handlers.

#include "common/environment.h"
#include "common/language.h"
#include "common/settings.h"
#include "manager/about_box.h"
#include "manager/aboutmod_box.h"
#include "manager/manager_fixture.h"
#include "ui/image_button.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>

#include <algorithm>

namespace dln::test {
namespace {

using manager::CreditLine;
using manager::CreditsScroller;

// Top starts at 250 and each Tick lowers it by one. After 1033 ticks Top is 250 - 1033 = -783, and
// tick 1034 wraps back to 250. The second pass checks that the wrap repeats the same way.
TEST(AboutCreditsTest, ScrollRisesOnePixelATickAndStartsAgainAfterAFullPass) {
    CreditsScroller scroller;
    scroller.Start();
    EXPECT_EQ(scroller.Top(), 250);
    for (int pass = 0; pass < 2; ++pass) {
        for (int step = 1; step < 1034; ++step) {
            ASSERT_EQ(scroller.Tick(), 250 - step);
        }
        EXPECT_EQ(scroller.Top(), -783); // the last line still shows at the top
        EXPECT_EQ(scroller.Tick(), 250); // step 1034: back below the box
    }
    // After one extra tick (Top 249), Start puts the credits back at 250 wherever they were.
    scroller.Tick();
    scroller.Start();
    EXPECT_EQ(scroller.Top(), 250);
}

class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({});
        // The credit texts checked next are compared with literal English strings, so the language
        // is fixed first.
        settings::SetLanguage("english");
    }
    Sandbox box;
};

TEST_F(AboutBoxTest, CreditsHoldTheHeadingsInOrderAndEveryComponentWithItsHomePage) {
    const std::vector<CreditLine> lines = manager::AboutCredits();
    std::vector<std::string> headings, links, texts;
    // Each line is sorted by kind into headings, links or texts. Links contribute their url and
    // the others their text, so the lists below compare in credit order.
    for (const CreditLine& line : lines) {
        (line.kind == CreditLine::Heading ? headings
         : line.kind == CreditLine::Link  ? links
                                          : texts)
            .push_back(line.kind == CreditLine::Link ? line.url : line.text);
    }
    EXPECT_EQ(headings, (std::vector<std::string>{
                            "The project team", "Project lead and development", "Graphics",
                            "Testing", "Translation", "Russian and English", "Technologies used"}));
    EXPECT_EQ(links, (std::vector<std::string>{"https://www.qt.io/", "https://www.7-zip.org/",
                                               "https://curl.se/libcurl/", "https://libsodium.org/",
                                               "https://jedisct1.github.io/minisign/",
                                               "https://github.com/google/googletest"}));
    // Only presence among the text lines is checked for these names, not their order.
    for (const char* component : {"Qt 6", "7-Zip", "libcurl", "libsodium", "minisign", "GoogleTest",
                                  "TImageButton", "Dustline Mod Manager team"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), component), texts.end()) << component;
    }
    // The guard keeps the index arithmetic below from running on a list of fewer than two lines.
    ASSERT_GE(lines.size(), 2u);
    // The credits end with strings 11 and 12 of the aboutfrm section, in that order.
    EXPECT_EQ(lines[lines.size() - 2].text, GetLocalString("aboutfrm", 11));
    EXPECT_EQ(lines.back().text, GetLocalString("aboutfrm", 12));
    EXPECT_EQ(manager::ReadmeFile(), GetDLN_SMPath() + "readme.txt");
}

TEST_F(AboutBoxTest, ShowingStartsTheCreditsBelowTheBoxAndClosingStopsThem) {
    EnsureApplication();
    manager::TAboutBox about;
    about.FormCreate();
    about.ApplyLanguage();
    EXPECT_EQ(about.windowTitle().toStdString(), "About");
    EXPECT_EQ(about.VersionLbl->text().toStdString().rfind("Version ", 0), 0u);
    EXPECT_FALSE(about.LogoImg->pixmap().isNull());
    EXPECT_EQ(about.Links.size(), 6u);
    // Each credit label must fit the credits panel's width, so no line is cut off.
    for (QLabel* label : about.ProjectWorkMem->findChildren<QLabel*>()) {
        EXPECT_LE(label->sizeHint().width(), about.ProjectWorkMem->width())
            << label->text().toStdString();
    }
    EXPECT_GE(about.ProjectWorkMem->height(),
              about.ProjectWorkMem->layout()->minimumSize().height());

    about.show();
    // Showing the box places the credits at 250, the same start as CreditsScroller::Start.
    EXPECT_EQ(about.ProjectWorkMem->y(), 250);
    EXPECT_TRUE(about.ShowTimer.isActive());
    EXPECT_EQ(about.ShowTimer.interval(), 100);
    // Three timer handler calls move the credits from 250 to 247, one pixel each.
    for (int i = 0; i < 3; ++i) {
        about.ShowTimerTimer();
    }
    EXPECT_EQ(about.ProjectWorkMem->y(), 247);
    // Ok accepts and hides the box and stops the timer. Showing it again restarts the credits at
    // 250.
    about.OkBtn->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.result(), QDialog::Accepted);
    EXPECT_FALSE(about.ShowTimer.isActive());
    about.show();
    EXPECT_EQ(about.ProjectWorkMem->y(), 250);
    about.reject();
    EXPECT_FALSE(about.ShowTimer.isActive());

    // After the language pass the links are rebuilt rather than added to, so there are still six.
    settings::SetLanguage("russian");
    about.ApplyLanguage();
    EXPECT_EQ(about.Links.size(), 6u);
    EXPECT_EQ(about.windowTitle().toStdString(), GetLocalString("aboutfrm", 0));
    EXPECT_EQ(
        about.VersionLbl->text().toStdString().rfind(GetLocalString("aboutfrm", 1).substr(0, 6), 0),
        0u);
    EXPECT_GE(about.ProjectWorkMem->height(),
              about.ProjectWorkMem->layout()->minimumSize().height());
}

} // namespace
} // namespace dln::test
