#pragma once
// What an install (or uninstall) script run collects and the host functions
// change: the backup switch and counter, the about texts and the lines the
// generated uninstall script and restore file will hold.

#include "common/records.h"

#include <set>
#include <string>
#include <vector>

namespace dln::modscript {

struct AboutTexts {
    std::string support_url, update_url, license_file, readme_file;
};

struct ScriptRunState {
    TPackageConfig config; // the package's record (its ModID names every generated file)
    bool silent = false;
    bool do_backup = false; // program-wide: a later run keeps the last value a script set
    bool aborted = false;
    int backup_index = 0;
    AboutTexts about;
    std::vector<std::string> delete_lines;
    std::vector<std::string> before_code;
    std::vector<std::string> after_code;
    std::vector<std::string> restore_lines;
    std::vector<std::string> delete_after_install;
    // Uninstaller: files (by FileKey) that mods installed later changed too;
    // the removal neither deletes nor restores them. Set before the run.
    std::set<std::string> kept_files;

    // What CompileAndExecute resets before every run (DoBackup stays).
    void ResetForRun() {
        aborted = false;
        backup_index = 0;
        about = {};
        delete_lines.clear();
        before_code.clear();
        after_code.clear();
        restore_lines.clear();
        delete_after_install.clear();
    }
};

} // namespace dln::modscript
