#pragma once
// The installed-mod list: one row per record file in "installed/configs/",
// in the order the file system returns them, and the search over it.

#include <string>
#include <string_view>
#include <vector>

namespace dln::manager {

// The four strings of a row, in the list's column order after the number.
struct ModRow {
    std::string name;     // ModName
    std::string author;   // Author
    std::string id;       // ModID
    std::string comments; // Comments
};

// Search fields (the list's sub-items) and found actions.
enum SearchField { kSearchName = 0, kSearchAuthor = 1, kSearchModID = 2 };
enum FoundAction { kFoundSelect = 0, kFoundShowInfo = 1 };

// manager folder + "installed/configs/"
std::string RecordFolder();
// manager folder + "installed/configs/" + ModID + ".uncnf"
std::string RecordPath(const std::string& mod_id);

// Reads every "*.uncnf" of the folder once. A record is listed when its
// Uninstallable flag is set or show_not_uninstallable is true. A file that
// cannot be read, is shorter than the package part of a record (592 bytes,
// where every listed field lies) or whose ModID cannot name files is left out.
std::vector<ModRow> ReadModList(const std::string& folder, bool show_not_uninstallable);

// The index of the last row whose field begins with text, ASCII letters
// compared without case and every other byte exactly; -1 when none.
int FindModRow(const std::vector<ModRow>& rows, std::string_view text, int field);

} // namespace dln::manager
