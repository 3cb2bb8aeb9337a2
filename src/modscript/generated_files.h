#pragma once
// The files an installation leaves for its removal: backups, the uninstall
// script, the restore file, the backup index and the installed-mod record.
// Every generated text file is written atomically with CRLF line ends, the
// last line included.

#include "modscript/mod_files.h"
#include "modscript/script_state.h"
#include "pascal/engine.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dln::modscript {

// Doubles every apostrophe, so the path stays one string literal of a script.
std::string QuoteScriptPath(std::string_view path);

// "tDeleteFile ('" + path + "');" as the uninstall script records an installed file.
std::string DeleteLine(std::string_view path);

// Copies from to a temporary file beside resolved_to (a path resolve_path
// gave), then renames it over resolved_to, so a killed copy never leaves it
// truncated. An existing target keeps its permissions. Creates no folder.
// False on any failure (nothing is left behind). A file under deleted_folder
// (resolved, with its '/'), a folder deleted when the operation ends, is
// shared rather than copied (CopyKind::Share).
bool CopyFileReplacing(const std::string& from, const std::string& resolved_to,
                       const std::string& deleted_folder = {});

class Journal;

// The backup procedure: copies file (as the script wrote it) to
// backups/<ModID>/bp_<n>.mmbp, records its two restore lines and uses up n.
// n is the next number whose file does not exist yet. A file that is not there
// is not copied (its lines are recorded all the same); one that is there but
// cannot be copied throws platform::FileError. Journaled when journal is given.
void BackUpFile(ScriptRunState& state, const std::string& file, Journal* journal = nullptr);

// Joins lines with CRLF after each one.
std::string JoinCrlf(const std::vector<std::string>& lines);

// The uninstall script's lines for a finished run.
std::vector<std::string> UninstallScriptLines(const ScriptRunState& state);

// Compiles the uninstall script a finished run would leave (with its restore
// file and the script's own uninstall code) against the uninstaller's
// registrations, before anything is written. Answers the first compile error
// (file as the uninstaller names it, line, text), or nullopt when it compiles
// or the package is not uninstallable.
std::optional<pascal::Message> CheckUninstallScript(const ScriptRunState& state);

// Writes the uninstall script and (with backups on) the restore file and the
// backup index, when the package is uninstallable. Throws on a failed save.
void WriteUninstallFiles(const ScriptRunState& state);

// Deletes the run's temporary targets; failures are ignored.
void DeleteTemporaryFiles(const ScriptRunState& state);

// The files an installation leaves in the manager folder besides the backups:
// the uninstall script, the restore file, the backup index and the record.
std::vector<std::string> GeneratedFilePaths(const std::string& mod_id);

// The files the mod's generated uninstall lines name (the installed files,
// the backups and their targets), resolved: what its removal will change.
// Lines a script added itself are not read.
std::vector<std::string> PathsNamedByUninstallFiles(const std::string& mod_id);

// After a removal: deletes the mod's record, restore file and uninstall
// script, and its backup folder when that is empty. Answers whether the
// backup folder is gone (false: backups were left in it). Failures are silent.
bool DeleteRecordAndScripts(const std::string& mod_id);

// Writes installed/configs/<ModID>.uncnf with the about texts and the install
// date. False when it cannot be written.
bool WriteInstalledRecord(const ScriptRunState& state, double install_date);

// The key under which paths naming one file compare equal: resolved like
// every script path, letter case folded.
std::string FileKey(std::string_view path);

// One backup as a restore file lists it: which backup file puts which file back.
struct RestoreEntry {
    std::string backup;
    std::string target;
};

// The two restore-file lines of one backup.
std::vector<std::string> RestoreLines(const RestoreEntry& entry);

// The file a generated "tDeleteFile ('...');" line of an uninstall script
// deletes, as written; nullopt for any other line.
std::optional<std::string> DeletedFile(std::string_view line);

// What an installed mod's generated files say it changed.
struct RecordedChanges {
    std::vector<std::string> uninstall_lines; // the uninstall script as it stands
    std::vector<std::string> installed;       // files its delete lines name
    std::vector<RestoreEntry> restores;       // the restore file's backups, in order
    bool has_restore_file = false;
    int backup_index = 0; // the backup index file's count
};

// Reads a mod's uninstall script, restore file and backup index; missing
// files read as empty.
RecordedChanges ReadRecordedChanges(const ModFiles& files);

// Writes them back, each file atomically: the restore file and backup index
// first (when the mod has or now needs them), then the uninstall script, which
// gains the restore file's include when it had none.
void WriteRecordedChanges(const ModFiles& files, RecordedChanges& changes);

} // namespace dln::modscript
