// The installed-mod list read from the record files, and the search rules.

#include "common/ini_file.h"
#include "common/settings.h"
#include "manager/manager_fixture.h"
#include "manager/mod_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using manager::FindModRow;
using manager::ModRow;
using manager::ReadModList;

std::vector<std::string> Names(const std::vector<ModRow>& rows) {
    std::vector<std::string> names;
    for (const ModRow& row : rows) {
        names.push_back(row.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class ModListTest : public ::testing::Test {
protected:
    std::string Folder() const { return box.manager() + "installed/configs/"; }
    Sandbox box;
};

TEST_F(ModListTest, RowsCarryTheRecordsFieldsAndTheFilterHidesNotUninstallable) {
    WriteRecord(box, {.id = "A", .name = "Alpha", .author = "Ann", .comments = "first"});
    WriteRecord(box, {.id = "B", .name = "Beta", .uninstallable = false});
    WriteRecord(box, {.id = "C", .name = "Gamma"});
    std::vector<ModRow> all = ReadModList(Folder(), true);
    EXPECT_EQ(Names(all), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    EXPECT_EQ(Names(ReadModList(Folder(), false)), (std::vector<std::string>{"Alpha", "Gamma"}));
    for (const ModRow& row : all) {
        if (row.name == "Alpha") {
            EXPECT_EQ(row.author, "Ann");
            EXPECT_EQ(row.id, "A");
            EXPECT_EQ(row.comments, "first");
        }
    }
    // The list's own setting: missing means every record is listed.
    EXPECT_TRUE(settings::ShowNotUninstables(settings::kShowNotUninstablesForList));
    settings::SetShowNotUninstables(false);
    EXPECT_FALSE(settings::ShowNotUninstables(settings::kShowNotUninstablesForList));
}

TEST_F(ModListTest, FullLengthFieldsAreReadWhole) {
    const std::string name(150, 'n'), comments(255, 'c');
    WriteRecord(box, {.id = "Full14CharsIdX", .name = name, .comments = comments});
    std::vector<ModRow> rows = ReadModList(Folder(), true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].name, name);
    EXPECT_EQ(rows[0].comments, comments);
    EXPECT_EQ(rows[0].id, "Full14CharsIdX");
}

// A file that cannot be read, or that holds less than the package part of a
// record, is not listed; nothing of another record ever fills its row.
TEST_F(ModListTest, DamagedRecordsAreLeftOut) {
    WriteRecord(box, {.id = "Good", .name = "Good"});
    WriteRecord(box, {.id = "Upper", .name = "Upper case extension"}, "UPPER_EXT");
    fs::rename(Folder() + "UPPER_EXT.uncnf", Folder() + "UPPER_EXT.UNCNF");
    const std::string good = ReadFile(Folder() + "Good.uncnf");
    WriteFile(Folder() + "short.uncnf", good.substr(0, 591));
    WriteFile(Folder() + "packagepart.uncnf", good.substr(0, 592));
    WriteFile(Folder() + "empty.uncnf", "");
    fs::create_directories(Folder() + "folder.uncnf");
    fs::create_symlink(Folder() + "nowhere", Folder() + "dangling.uncnf");
    WriteFile(Folder() + "notarecord.txt", good);
    WriteRecord(box, {.id = "../../x", .name = "Climbs out"}, "climber");
    WriteRecord(box, {.id = "", .name = "No identifier"}, "noid");
    std::vector<ModRow> rows = ReadModList(Folder(), true);
    EXPECT_EQ(Names(rows), (std::vector<std::string>{"Good", "Good", "Upper case extension"}));
    EXPECT_TRUE(ReadModList(box.manager() + "installed/none/", true).empty());
}

TEST(FindModRow, MatchesPrefixesFoldingOnlyAsciiLettersAndTakesTheLast) {
    const std::vector<ModRow> rows = {
        {"Truck pack", "Ann", "TP1", ""},
        {"Big truck", "Bob", "BT", ""},
        {"TRAILER", "ann", "tr2", ""},
        {"Тягач", "Ёж", "RU1", ""},
        {"тягач малый", "ёж", "RU2", ""},
        {"  spaced", "x", "SP", ""},
        {"Ab", "-", "AB", ""},
    };
    struct Case {
        const char* text;
        int field;
        int expected;
    } cases[] = {
        {"tr", manager::kSearchName, 2},      // Truck pack and TRAILER match, the later wins
        {"TRUCK P", manager::kSearchName, 0}, // not Big truck: a prefix only
        {"big", manager::kSearchName, 1},
        {"Тягач", manager::kSearchName, 3}, // Cyrillic letters keep their case
        {"тягач", manager::kSearchName, 4},
        {"ТЯГАЧ", manager::kSearchName, -1},
        {"ab", manager::kSearchName, 6},   // equal to the whole name apart from case
        {"abc", manager::kSearchName, -1}, // longer than the name
        {"  ", manager::kSearchName, 5},   // blanks are text like any other
        {"ANN", manager::kSearchAuthor, 2},
        {"ё", manager::kSearchAuthor, 4},
        {"tp", manager::kSearchModID, 0},
        {"ru", manager::kSearchModID, 4},
        {"x", manager::kSearchModID, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindModRow(rows, c.text, c.field), c.expected) << c.text << " in " << c.field;
    }
    EXPECT_EQ(FindModRow({}, "a", 0), -1);
}

} // namespace
} // namespace dln::test
