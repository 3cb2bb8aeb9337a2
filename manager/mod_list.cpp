/*
 * Builds the installed-mod rows from the record files of one folder and searches them. ReadModList
 * walks the directory once and decodes the fixed-size head of each record file, filtering by the
 * uninstallable flag and a usable identifier. FindModRow then scans those rows by prefix on one
 * chosen field.
 */
#include "manager/mod_list.h"

#include "common/environment.h"
#include "common/records.h"
#include "modscript/mod_id.h"
#include "platform/files.h"

#include <dirent.h>

namespace dln::manager {

namespace {

// Compares the last six characters after lowering A–Z, so "MOD.UNCNF" and "mod.Uncnf" both match,
// and a name of exactly ".uncnf" matches too.
bool HasRecordExtension(std::string_view name) {
    static constexpr std::string_view kExtension = ".uncnf";
    if (name.size() < kExtension.size()) {
        return false;
    }
    std::string_view tail = name.substr(name.size() - kExtension.size());
    for (std::size_t i = 0; i < tail.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
        if (c != kExtension[i]) {
            return false;
        }
    }
    return true;
}

char FoldAscii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// kSearchName and any value other than author or identifier fall back to the name.
const std::string& FieldOf(const ModRow& row, int field) {
    switch (field) {
    case kSearchAuthor:
        return row.author;
    case kSearchModID:
        return row.id;
    default:
        return row.name;
    }
}

} // namespace

std::string RecordFolder() {
    return GetDLN_SMPath() + "installed/configs/";
}

std::string RecordPath(const std::string& mod_id) {
    return RecordFolder() + mod_id + ".uncnf";
}

std::vector<ModRow> ReadModList(const std::string& folder, bool show_not_uninstallable) {
    std::vector<ModRow> rows;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return rows;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name = entry->d_name;
        if (!HasRecordExtension(name)) {
            continue;
        }
        // folder must end with a separator, as RecordFolder's does, because the entry name is
        // appended directly.
        std::optional<std::string> data = platform::read_file(folder + entry->d_name);
        if (!data || data->size() < TPackageConfig::kSize) {
            continue;
        }
        // Only the first kSize bytes are decoded; anything after them is ignored.
        const TPackageConfig config = TPackageConfig::FromBytes(
            std::span(reinterpret_cast<const std::uint8_t*>(data->data()), TPackageConfig::kSize));
        if (!config.Uninstallable() && !show_not_uninstallable) {
            continue;
        }
        std::string id = config.ModID();
        if (!modscript::UsableModID(id)) {
            continue;
        }
        rows.push_back({config.ModName(), config.Author(), std::move(id), config.Comments()});
    }
    ::closedir(dir);
    return rows;
}

int FindModRow(const std::vector<ModRow>& rows, std::string_view text, int field) {
    int found = -1;
    // The loop never stops early, so each later match overwrites found. With two rows starting
    // "ab", searching "AB" returns the second. An empty text matches every row and yields the last
    // index, or -1 for no rows.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& value = FieldOf(rows[i], field);
        if (value.size() < text.size()) {
            continue;
        }
        bool equal = true;
        for (std::size_t k = 0; k < text.size() && equal; ++k) {
            equal = FoldAscii(value[k]) == FoldAscii(text[k]);
        }
        if (equal) {
            found = static_cast<int>(i);
        }
    }
    return found;
}

} // namespace dln::manager
