// The user guides: real PDF files whose text (as a PDF reader extracts it) is
// the guide in the right language and covers what the programs do.

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using dln::test::FindProgram;
using dln::test::ReadFile;
using dln::test::RunProgram;

struct Guide {
    const char* file;
    const char* heading;
    const char* other_language_heading; // must not appear: the guide is not the other one
    std::vector<std::string> topics;
};

void PrintTo(const Guide& g, std::ostream* os) {
    *os << g.file;
}

const Guide kGuides[] = {
    {"h_english.pdf",
     "Dustline Mod Manager User Guide",
     "Руководство пользователя",
     {"Installing a mod", "What is backed up", "Removing a mod",
      "uninstall shortcut on the desktop", "Quick search", "Mod information", "Settings",
      "tools menu", "Check for Updates", "DLN_ANSWERS", "Where your files are"}},
    {"h_russian.pdf",
     "Руководство пользователя",
     "User Guide",
     {"Установка мода", "резервных копиях", "Удаление мода", "Ярлык для удаления", "Быстрый поиск",
      "Сведения о моде", "Настройки", "Меню утилит", "Проверить обновления", "DLN_ANSWERS",
      "Где хранятся ваши файлы"}},
};

// Extracted text with every run of white space made one blank, so a phrase
// broken across lines still matches.
std::string PdfText(const std::string& pdftotext, const std::string& pdf) {
    dln::test::RunResult r = RunProgram(pdftotext, {"-enc", "UTF-8", pdf, "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text;
    for (char c : r.out) {
        bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
        if (!blank) {
            text += c;
        } else if (!text.empty() && text.back() != ' ') {
            text += ' ';
        }
    }
    return text;
}

class GuideTest : public ::testing::TestWithParam<Guide> {};

TEST_P(GuideTest, IsAPdfWithTheGuideInItsLanguage) {
    const Guide& g = GetParam();
    const std::string path = std::string(DLN_BINARY_DIR) + "/data/help/" + g.file;
    const std::string data = ReadFile(path);
    ASSERT_GT(data.size(), 4000u) << path;
    EXPECT_EQ(data.substr(0, 5), "%PDF-");

    const std::string pdftotext = FindProgram("pdftotext");
    if (pdftotext.empty()) {
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    }
    const std::string text = PdfText(pdftotext, path);
    EXPECT_NE(text.find(g.heading), std::string::npos) << text.substr(0, 400);
    EXPECT_EQ(text.find(g.other_language_heading), std::string::npos);
    for (const std::string& topic : g.topics) {
        EXPECT_NE(text.find(topic), std::string::npos) << "missing: " << topic;
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, GuideTest, ::testing::ValuesIn(kGuides));

} // namespace
