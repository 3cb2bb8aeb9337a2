/*
 * Turns a ModID and a manager folder into the paths of that mod's record, uninstall script,
 * restore file, backup index and numbered backups, and lists installed ModIDs by scanning the
 * records folder. Each path is the manager folder with a fixed relative part appended directly, so
 * a manager folder given explicitly has to end in a separator already.
 */
#include "modscript/mod_files.h"

#include "common/environment.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace dln::modscript {

namespace {

// An empty value means the default manager folder; any other value is used exactly as given.
std::string ManagerOr(const std::string& manager) {
    return manager.empty() ? GetDLN_SMPath() : manager;
}

// Record() and InstalledModIDs() share this suffix, so the scan finds a record under the same name
// it was written with.
constexpr const char* kRecordSuffix = ".uncnf";

} // namespace

// The manager folder is resolved once here, so the later path calls never consult the environment
// again.
ModFiles::ModFiles(std::string mod_id, std::string manager)
    : manager_(ManagerOr(manager)), id_(std::move(mod_id)) {}

std::string ModFiles::RecordsFolder(const std::string& manager) {
    return ManagerOr(manager) + "installed/configs/";
}

std::string ModFiles::UninstallsFolder(const std::string& manager) {
    return ManagerOr(manager) + "installed/uninstalls/";
}

std::string ModFiles::RestoreFolder(const std::string& manager) {
    return ManagerOr(manager) + "installed/rbackups/";
}

std::string ModFiles::Record() const {
    return RecordsFolder(manager_) + id_ + kRecordSuffix;
}

std::string ModFiles::UninstallScript() const {
    return UninstallsFolder(manager_) + "uninstall_" + id_ + ".mmst";
}

std::string ModFiles::RestoreFileName() const {
    return "rb_" + id_ + ".mmst";
}

std::string ModFiles::RestoreFile() const {
    return RestoreFolder(manager_) + RestoreFileName();
}

std::string ModFiles::BackupIndex() const {
    return RestoreFolder(manager_) + "rb_" + id_ + ".bcp";
}

std::string ModFiles::BackupFolder() const {
    // Unlike the shared folders this has no trailing separator, and BackupFile adds its own '/'.
    return manager_ + "backups/" + id_;
}

// Example: mod 'abc' with n = 3 gives <manager>backups/abc/bp_3.mmbp.
std::string ModFiles::BackupFile(int n) const {
    return BackupFolder() + "/bp_" + std::to_string(n) + ".mmbp";
}

std::vector<std::string> ModFiles::InstalledModIDs(const std::string& manager) {
    namespace fs = std::filesystem;
    std::vector<std::string> ids;
    std::error_code ec;
    // An error ends the scan quietly: a missing records folder, or a failure partway through,
    // yields the IDs gathered so far, possibly none, instead of throwing.
    for (fs::directory_iterator it(RecordsFolder(manager), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::size_t suffix = std::char_traits<char>::length(kRecordSuffix);
        // A file named exactly '.uncnf' is skipped because its ID would be empty, and so are
        // entries ending in the suffix that are not regular files.
        if (name.size() > suffix && name.ends_with(kRecordSuffix) && it->is_regular_file(ec)) {
            ids.push_back(name.substr(0, name.size() - suffix));
        }
    }
    // Sorting makes the order independent of the order in which the directory is iterated.
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace dln::modscript
