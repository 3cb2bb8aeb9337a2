// The shipped language files must hold every text the programs ask for.

#include "common/ini_file.h"

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

namespace dln {
namespace {

namespace fs = std::filesystem;

// Both languages go through the same checks; AgreeOnKeysAndPlaceholders compares the two directly.
const char* const kLanguages[] = {"russian", "english"};

std::string LanguageFile(const char* language) {
    return test::SourceDir() + "/data/languages/" + language + ".lng";
}

// Placeholders of a text in order, e.g. "%s%d".
std::string Placeholders(const std::string& text) {
    // Matches '%', an optional "digits:" index, an optional '-', an optional width (digits or
    // '*'), an optional ".digits" precision, then a letter or a second '%'. For example, "%1:-5.2f
    // of %s, 50%%" yields "%1:-5.2f%s%%", so both the kinds and the order of placeholders must
    // agree.
    static const std::regex placeholder(R"(%(?:\d+:)?-?(?:\d+|\*)?(?:\.\d+)?[a-zA-Z%])");
    std::string out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
         it != std::sregex_iterator(); ++it) {
        out += it->str();
    }
    return out;
}

// Every (section, number) named with a literal number in the program sources.
std::set<std::pair<std::string, int>> TextIdsUsedByTheCode() {
    // Only calls with a literal number are seen; a number held in a variable or a constant is not
    // collected.
    static const std::regex local(R"re(GetLocalString\s*\(\s*"(\w+)"\s*,\s*(\d+)\s*\))re");
    // GetMessageString(n) takes no section, so its ids are filed under "messages".
    static const std::regex message(R"(GetMessageString\s*\(\s*(\d+)\s*\))");
    std::set<std::pair<std::string, int>> ids;
    for (const char* folder :
         {"src", "console", "manager", "installer", "uninstaller", "updater", "patcher"}) {
        fs::path root = fs::path(test::SourceDir()) / folder;
        // A folder absent from the source tree is skipped rather than failing the scan.
        if (!fs::exists(root)) {
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") {
                continue;
            }
            std::string code = test::ReadFile(entry.path().string());
            for (auto it = std::sregex_iterator(code.begin(), code.end(), local);
                 it != std::sregex_iterator(); ++it) {
                ids.insert({(*it)[1].str(), std::stoi((*it)[2].str())});
            }
            for (auto it = std::sregex_iterator(code.begin(), code.end(), message);
                 it != std::sregex_iterator(); ++it) {
                ids.insert({"messages", std::stoi((*it)[1].str())});
            }
        }
    }
    return ids;
}

TEST(LanguageFiles, HoldEveryTextTheCodeUses) {
    auto ids = TextIdsUsedByTheCode();
    // Without this check, a scan that matched nothing would let the next test pass with no checks
    // at all.
    ASSERT_FALSE(ids.empty()) << "the scan found no text lookups at all";
    for (const char* language : kLanguages) {
        IniFile file(LanguageFile(language));
        for (const auto& [section, number] : ids) {
            // Keys are "ls_" plus the number, e.g. GetMessageString(55) needs [messages] ls_55 in
            // each file.
            EXPECT_TRUE(file.ValueExists(section, "ls_" + std::to_string(number)))
                << language << ".lng lacks [" << section << "] ls_" << number;
        }
    }
}

TEST(LanguageFiles, AgreeOnKeysAndPlaceholders) {
    IniFile russian(LanguageFile("russian")), english(LanguageFile("english"));
    auto sections = russian.ReadSections();
    // Section lists must match in order, while the keys in each section are compared as sets,
    // regardless of order.
    EXPECT_EQ(sections, english.ReadSections());
    for (const std::string& section : sections) {
        auto keys = russian.ReadSection(section);
        EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()), [&] {
            auto k = english.ReadSection(section);
            return std::set<std::string>(k.begin(), k.end());
        }()) << section;
        for (const std::string& key : keys) {
            EXPECT_EQ(Placeholders(russian.ReadString(section, key, "")),
                      Placeholders(english.ReadString(section, key, "")))
                << "[" << section << "] " << key;
        }
    }
}

TEST(LanguageFiles, DescribeThemselves) {
    for (const char* language : kLanguages) {
        IniFile file(LanguageFile(language));
        EXPECT_NE(file.ReadString("lng_data", "lng_name", "?"), "?") << language;
        EXPECT_NE(file.ReadString("lng_data", "lng_translator", "?"), "?") << language;
        std::string text = test::ReadFile(LanguageFile(language));
        // The first '\n' must sit right after the first "\r\n". Only the first line end of each
        // file is checked.
        EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1) << "lines end with CRLF";
    }
}

} // namespace
} // namespace dln
