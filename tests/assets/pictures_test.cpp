// The rendered pictures: every file the programs load exists with its exact
// size and shows something; button states differ the way a user sees them.

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QSet>

#include <string>

namespace {

using dln::test::Exists;

// Joins a relative name onto the images folder under DLN_BINARY_DIR.
std::string Rendered(const std::string& relative) {
    return std::string(DLN_BINARY_DIR) + "/data/images/" + relative;
}

struct Picture {
    const char* path;
    int width;
    int height;
};

// Lets gtest show each parameterised case by its file path in test output.
void PrintTo(const Picture& p, std::ostream* os) {
    *os << p.path;
}

// Expected pixel sizes for each rendered file. The button-state test below loads all three states
// of five buttons, including states not listed here.
const Picture kPictures[] = {
    {"logos/mm_logo.png", 598, 186},
    {"buttons/minimize/normal.png", 33, 33},
    {"buttons/minimize/over.png", 33, 33},
    {"buttons/minimize/down.png", 33, 33},
    {"buttons/ok/normal.png", 42, 42},
    {"buttons/ok/over.png", 42, 42},
    {"buttons/ok/down.png", 42, 42},
    {"buttons/info/normal.png", 42, 42},
    {"buttons/vkontakte/over.png", 42, 42},
    {"buttons/fq4/down.png", 42, 42},
    {"toolbar/mainmenu.png", 64, 32},
    {"toolbar/MainSetup.png", 32, 32},
    {"toolbar/MainUninstall.png", 32, 32},
    {"toolbar/MainAboutPackage.png", 32, 32},
    {"toolbar/MainCUShortCut.png", 32, 32},
    {"toolbar/MainSettings.png", 32, 32},
    {"toolbar/MainExit.png", 32, 32},
    {"toolbar/ListUpdate.png", 32, 32},
    {"toolbar/ListSave.png", 32, 32},
    {"toolbar/ListSearch.png", 32, 32},
    {"toolbar/ToolsManage.png", 32, 32},
    {"toolbar/HelpContents.png", 32, 32},
    {"toolbar/HelpVersions.png", 32, 32},
    {"toolbar/HelpUpdate.png", 32, 32},
    {"toolbar/HelpAbout.png", 32, 32},
    {"search_title.png", 24, 24},
    {"icons/dln_hub.png", 256, 256},
    {"icons/hicolor/16x16/apps/dln_hub.png", 16, 16},
    {"icons/hicolor/24x24/apps/dln_hub.png", 24, 24},
    {"icons/hicolor/32x32/apps/dln_hub.png", 32, 32},
    {"icons/hicolor/48x48/apps/dln_hub.png", 48, 48},
    {"icons/hicolor/64x64/apps/dln_hub.png", 64, 64},
    {"icons/hicolor/128x128/apps/dln_hub.png", 128, 128},
    {"icons/hicolor/256x256/apps/dln_hub.png", 256, 256},
};

class PictureTest : public ::testing::TestWithParam<Picture> {};

TEST_P(PictureTest, ExistsWithItsSizeAndShowsSomething) {
    const Picture& p = GetParam();
    const std::string path = Rendered(p.path);
    ASSERT_TRUE(Exists(path)) << path;
    QImage image(QString::fromStdString(path));
    ASSERT_FALSE(image.isNull()) << "not a readable PNG: " << path;
    EXPECT_EQ(image.width(), p.width);
    EXPECT_EQ(image.height(), p.height);

    // Counts pixels with any opacity and collects the distinct RGBA values among them.
    QSet<QRgb> colours;
    int visible = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QRgb c = image.pixel(x, y);
            if (qAlpha(c) > 0) {
                ++visible;
                colours.insert(c);
            }
        }
    }
    // A blank square, a flat fill or an empty canvas all fail here.
    EXPECT_GT(visible, image.width() * image.height() / 5) << "mostly transparent";
    // For a 33x33 button, 1089 / 5 = 217 in integer division, so at least 218 pixels must be
    // visible, and at least six distinct colours must appear.
    EXPECT_GE(colours.size(), 6) << "hardly any colours: nothing is drawn";
}

INSTANTIATE_TEST_SUITE_P(Contract, PictureTest, ::testing::ValuesIn(kPictures));

// Averages HSL lightness, from 0 to 1, over pixels that are more than half opaque (alpha above
// 128). An image with no such pixels yields 0.
double MeanBrightness(const QImage& image) {
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor c = QColor::fromRgba(image.pixel(x, y));
            if (c.alpha() > 128) {
                sum += c.lightnessF();
                ++count;
            }
        }
    }
    return count > 0 ? sum / count : 0;
}

TEST(ButtonStates, OverIsLighterAndDownIsDarkerThanNormal) {
    for (const char* button : {"minimize", "ok", "info", "vkontakte", "fq4"}) {
        SCOPED_TRACE(button);
        const std::string folder = std::string("buttons/") + button + "/";
        QImage normal(QString::fromStdString(Rendered(folder + "normal.png")));
        QImage over(QString::fromStdString(Rendered(folder + "over.png")));
        QImage down(QString::fromStdString(Rendered(folder + "down.png")));
        ASSERT_FALSE(normal.isNull() || over.isNull() || down.isNull());
        // Over must be lighter and down darker than normal by more than 0.03 on that 0-to-1 scale,
        // so a copied or barely changed state fails.
        EXPECT_GT(MeanBrightness(over), MeanBrightness(normal) + 0.03);
        EXPECT_LT(MeanBrightness(down), MeanBrightness(normal) - 0.03);
    }
}

// The programs write the version in bold red at 8,160 over the logo: that corner
// must stay plain ground so the text reads.
TEST(Logo, LowerLeftCornerIsCalmForTheVersionLabel) {
    QImage logo(QString::fromStdString(Rendered("logos/mm_logo.png")));
    ASSERT_FALSE(logo.isNull());
    int darkest = 255;
    int lightest = 0;
    // The checked area is x 0 to 219 and y 152 to 183, around the label position. Lightness must
    // vary by less than 24 across it and stay above 150 everywhere.
    for (int y = 152; y < 184; ++y) {
        for (int x = 0; x < 220; ++x) {
            int v = QColor::fromRgb(logo.pixel(x, y)).lightness();
            darkest = std::min(darkest, v);
            lightest = std::max(lightest, v);
        }
    }
    EXPECT_LT(lightest - darkest, 24);
    EXPECT_GT(darkest, 150) << "too dark under red text";
}

} // namespace
