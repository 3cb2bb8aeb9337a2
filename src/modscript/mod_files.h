#pragma once
// Where an installed mod's files live in the manager folder. Every path of a
// mod's record, uninstall script, restore file, backup index and backups is
// built here and nowhere else.

#include <string>
#include <vector>

namespace dln::modscript {

class ModFiles {
public:
    // The files of mod_id below the manager folder (GetDLN_SMPath() when empty).
    explicit ModFiles(std::string mod_id, std::string manager = {});

    const std::string& ModID() const { return id_; }

    // installed/configs/<ModID>.uncnf: the mod counts as installed while it exists.
    std::string Record() const;
    // installed/uninstalls/uninstall_<ModID>.mmst
    std::string UninstallScript() const;
    // installed/rbackups/rb_<ModID>.mmst, and the name its include directive uses.
    std::string RestoreFile() const;
    std::string RestoreFileName() const;
    // installed/rbackups/rb_<ModID>.bcp
    std::string BackupIndex() const;
    // backups/<ModID> (no trailing '/')
    std::string BackupFolder() const;
    // backups/<ModID>/bp_<n>.mmbp
    std::string BackupFile(int n) const;

    // The folders every mod shares (with a trailing '/').
    static std::string RecordsFolder(const std::string& manager = {});
    static std::string UninstallsFolder(const std::string& manager = {});
    // Include directives of uninstall scripts are resolved here.
    static std::string RestoreFolder(const std::string& manager = {});

    // The ModIDs of the installed-mod records, sorted by name.
    static std::vector<std::string> InstalledModIDs(const std::string& manager = {});

private:
    std::string manager_;
    std::string id_;
};

} // namespace dln::modscript
