/*
 * Produces, checks and re-reads the files a mod's install leaves behind: the uninstall script, the
 * restore file, the backup index and the installed record. During a run, ScriptRunState collects
 * delete lines, before and after code, and restore lines (added by BackUpFile).
 * WriteUninstallFiles writes them out, and CheckUninstallScript compiles the same text with the
 * restore file served from memory. ReadRecordedChanges parses the written files back into
 * RecordedChanges, and WriteRecordedChanges rewrites them. The exact text emitted by DeleteLine
 * and RestoreLines is what DeletedFile and ReadRecordedChanges match, so the writers and the
 * parsers must change together.
 */
#include "modscript/generated_files.h"

#include "common/environment.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "modscript/declarations.h"
#include "modscript/journal.h"
#include "modscript/mod_files.h"
#include "modscript/script_check.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/unicode.h"

#include <filesystem>
#include <system_error>

namespace dln::modscript {

namespace fs = std::filesystem;

namespace {

// The write is atomic, and every line, the last included, ends in CRLF.
void WriteLines(const std::string& file, const std::vector<std::string>& lines) {
    platform::write_file_atomic(file, JoinCrlf(lines));
}

// The lines of a generated file (CRLF, or LF, after each).
std::vector<std::string> SplitLines(std::string_view text) {
    // A CRLF pair counts as one break, and a lone CR or LF as one each. "a\r\n\r\nb" gives "a",
    // "", "b". A trailing break adds no empty last line.
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.emplace_back(text.substr(start, end - start));
        // When end equals the size, compare at that position is allowed and fails, so start
        // becomes size+1 and the loop stops.
        start = end + ((text.compare(end, 2, "\r\n") == 0) ? 2 : 1);
    }
    return lines;
}

// The script string literal at text[pos] (an apostrophe), with doubled
// apostrophes made single; pos moves past its closing apostrophe.
std::optional<std::string> LiteralAt(std::string_view text, std::size_t& pos) {
    // On failure (no apostrophe at pos, or an unclosed literal) pos is left unchanged.
    if (pos >= text.size() || text[pos] != '\'') {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = pos + 1; i < text.size(); ++i) {
        if (text[i] != '\'') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '\'') {
            out += '\'';
            ++i;
        } else {
            pos = i + 1;
            return out;
        }
    }
    return std::nullopt;
}

} // namespace

// Doubles each apostrophe so the path can sit inside a script literal; LiteralAt undoes this.
// "a'b" becomes "a''b".
std::string QuoteScriptPath(std::string_view path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out;
}

std::string DeleteLine(std::string_view path) {
    // Has a space before the parenthesis, which is the exact form DeletedFile accepts.
    // RestoreLines writes its tDeleteFile without that space.
    return "tDeleteFile ('" + QuoteScriptPath(path) + "');";
}

// from is resolved here, while resolved_to must already be resolved by the caller. The file is not
// synced to disk; the result is copy_file_atomic's success.
bool CopyFileReplacing(const std::string& from, const std::string& resolved_to,
                       const std::string& deleted_folder) {
    const std::string source = platform::resolve_path(from);
    // A file of a folder deleted once the operation ends (the extraction
    // folder) may become the target itself instead of a copy of its bytes.
    const bool deleted = !deleted_folder.empty() && source.size() > deleted_folder.size() &&
                         source.starts_with(deleted_folder);
    return platform::copy_file_atomic(source, resolved_to, platform::Durability::Unsynced,
                                      deleted ? platform::CopyKind::Share
                                              : platform::CopyKind::Copy);
}

// The journal is told before the folder is created and before the backup file is written. If the
// copy throws, the state is untouched: no restore lines are added and the index does not advance.
void BackUpFile(ScriptRunState& state, const std::string& file, Journal* journal) {
    const ModFiles files(state.config.ModID());
    const std::string folder = files.BackupFolder();
    const std::string source = platform::resolve_path(file);
    std::error_code ec;
    if (journal != nullptr) {
        journal->BeforeCreateFolder(folder);
    }
    // create_directories returns true only when it made a folder, so an existing folder is not
    // noted as created.
    if (fs::create_directories(folder, ec)) {
        platform::note_path_created(folder);
    }
    // A backup file is never overwritten: a number whose file is there is passed over.
    int n = state.backup_index;
    // With backup_index 3 and backups 3 and 4 already present, number 5 is used and backup_index
    // becomes 6.
    while (fs::exists(files.BackupFile(n), ec)) {
        ++n;
    }
    const std::string backup = files.BackupFile(n);
    if (fs::is_regular_file(source, ec)) {
        if (journal != nullptr) {
            journal->BeforeReplace(backup);
        }
        // A file that is there but cannot be backed up must not be changed:
        // its bytes would be lost at removal.
        if (!platform::copy_file_atomic(source, backup, platform::Durability::Unsynced)) {
            throw platform::FileError("cannot back up " + file);
        }
    }
    // A file that is not there has nothing to back up; its lines are recorded
    // all the same and do nothing at removal.
    for (auto& line : RestoreLines({backup, file})) {
        state.restore_lines.push_back(std::move(line));
    }
    state.backup_index = n + 1;
}

// An empty list gives an empty string.
std::string JoinCrlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// The lines are, in order: the unit header, begin, before code, delete lines, then (with backups)
// the deletion of the backup index and the include of the restore file, then after code, and
// finally "end.".
std::vector<std::string> UninstallScriptLines(const ScriptRunState& state) {
    const ModFiles files(state.config.ModID());
    std::vector<std::string> lines;
    lines.push_back("unit uninstall_" + files.ModID() + ";");
    lines.push_back("begin");
    // A code text holding line breaks becomes several lines of the file.
    auto add_code = [&lines](const std::vector<std::string>& code) {
        for (const auto& text : code) {
            std::size_t start = 0;
            while (true) {
                std::size_t end = text.find_first_of("\r\n", start);
                // With end at npos the count is clamped, so the rest of the text is taken.
                // "a\nb\r\n" gives "a", "b", "", and an empty text gives one empty line.
                lines.push_back(text.substr(start, end - start));
                if (end == std::string::npos) {
                    break;
                }
                start =
                    end +
                    ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
            }
        }
    };
    add_code(state.before_code);
    lines.insert(lines.end(), state.delete_lines.begin(), state.delete_lines.end());
    if (state.do_backup) {
        lines.push_back(DeleteLine(files.BackupIndex()));
        lines.push_back("{$I " + files.RestoreFileName() + "};");
    }
    add_code(state.after_code);
    lines.push_back("end.");
    return lines;
}

void WriteUninstallFiles(const ScriptRunState& state) {
    // Nothing is written for a mod that cannot be uninstalled.
    if (!state.config.Uninstallable()) {
        return;
    }
    const ModFiles files(state.config.ModID());
    if (state.do_backup) {
        // The backup index stores the next free number, which ReadRecordedChanges reads back so
        // later backups continue the numbering.
        WriteLines(files.RestoreFile(), state.restore_lines);
        IniFile(files.BackupIndex()).WriteInteger("backup", "index", state.backup_index);
    }
    WriteLines(files.UninstallScript(), UninstallScriptLines(state));
}

std::optional<pascal::Message> CheckUninstallScript(const ScriptRunState& state) {
    if (!state.config.Uninstallable()) {
        return std::nullopt;
    }
    const ModFiles files(state.config.ModID());
    // A fresh engine with no bindings: the script only has to compile, never run.
    pascal::Engine engine;
    register_declarations(engine, Host::Uninstaller, {});
    // The restore file comes from this run, not from the disk; any other
    // include is looked up where the uninstaller will look for it.
    const std::string restore = JoinCrlf(state.restore_lines);
    auto on_disk = IncludesFrom(ModFiles::RestoreFolder(), {}, ScriptSource::Generated);
    // The lambda captures restore, files, state and on_disk by reference; all of them outlive the
    // compile call. The restore file's name is matched case-insensitively, and only when backups
    // are on.
    engine.set_include_resolver([&](const std::string& name,
                                    const std::string& from) -> std::optional<pascal::IncludeFile> {
        if (state.do_backup && platform::iequals(name, files.RestoreFileName())) {
            return pascal::IncludeFile{files.RestoreFileName(), restore};
        }
        return on_disk(name, from);
    });
    // Messages carry the script's file name rather than its full path.
    const std::string name = fs::path(files.UninstallScript()).filename().string();
    pascal::CompileResult result = engine.compile(name, JoinCrlf(UninstallScriptLines(state)));
    if (result.ok) {
        return std::nullopt;
    }
    if (result.messages.empty()) {
        // If the compile fails without any message, a generic language message at position 0,0 is
        // returned.
        return pascal::Message{name, 0, 0, GetMessageString(5)};
    }
    return result.messages.front();
}

void DeleteTemporaryFiles(const ScriptRunState& state) {
    for (const auto& file : state.delete_after_install) {
        std::error_code ec;
        const std::string path = platform::resolve_path(file);
        // Folders are skipped and failures are ignored. A removal is noted only when remove
        // reports that it removed the file.
        if (!fs::is_directory(path, ec) && fs::remove(path, ec)) {
            platform::note_path_removed(path);
        }
    }
}

std::vector<std::string> GeneratedFilePaths(const std::string& mod_id) {
    const ModFiles files(mod_id);
    // The order is uninstall script, restore file, backup index, record.
    return {files.UninstallScript(), files.RestoreFile(), files.BackupIndex(), files.Record()};
}

std::vector<std::string> PathsNamedByUninstallFiles(const std::string& mod_id) {
    std::vector<std::string> paths;
    const ModFiles files(mod_id);
    for (const std::string& file : {files.UninstallScript(), files.RestoreFile()}) {
        // A missing file reads as empty. Lines are split on LF only; a trailing CR comes after the
        // last literal, so it does no harm.
        const std::string text = platform::read_file(file).value_or("");
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) {
                end = text.size();
            }
            const std::string_view line(text.data() + start, end - start);
            start = end + 1;
            // Only lines that begin with one of the two calls are scanned.
            if (line.rfind("tDeleteFile", 0) != 0 && line.rfind("tCopyFileEx", 0) != 0) {
                continue;
            }
            // Each string literal of the line, its doubled apostrophes made single.
            for (std::size_t i = line.find('\''); i != std::string_view::npos;) {
                std::string literal;
                std::size_t j = i + 1;
                for (; j < line.size(); ++j) {
                    if (line[j] == '\'') {
                        if (j + 1 < line.size() && line[j + 1] == '\'') {
                            literal += '\'';
                            ++j;
                            continue;
                        }
                        break;
                    }
                    literal += line[j];
                }
                // Every literal is collected, and only those resolving to a path that starts with
                // '/' are kept. In "tCopyFileEx('/b', '/g', [pcfOverwrite]);" both are kept.
                const std::string path = platform::resolve_path(literal);
                if (!path.empty() && path.front() == '/') {
                    paths.push_back(path);
                }
                // The next literal is searched for after the closing apostrophe. An unclosed
                // literal runs to the line end and ends the scan.
                i = j < line.size() ? line.find('\'', j + 1) : std::string_view::npos;
            }
        }
    }
    return paths;
}

bool DeleteRecordAndScripts(const std::string& mod_id) {
    const ModFiles files(mod_id);
    std::error_code ec;
    // The backup index is not in this list. Removal errors are ignored.
    for (const std::string& file : {files.Record(), files.RestoreFile(), files.UninstallScript()}) {
        if (!fs::is_directory(file, ec)) {
            fs::remove(file, ec);
        }
    }
    // Empty (or missing): removed. Otherwise backups were left there.
    const std::string folder = files.BackupFolder();
    if (!fs::is_directory(folder, ec)) {
        // Something at that path that is not a folder gives false; if nothing is there, the result
        // is true.
        return !fs::exists(folder, ec);
    }
    // A listing error leaves the iterator at its end and sets ec, so both a non-empty folder and
    // an unreadable one give false.
    if (fs::directory_iterator(folder, ec) != fs::directory_iterator() || ec) {
        return false;
    }
    fs::remove(folder, ec);
    return true;
}

bool WriteInstalledRecord(const ScriptRunState& state, double install_date) {
    TInstalledModRecord record;
    record.SetConfig(state.config);
    record.SetAboutModInfo(state.about.support_url, state.about.update_url,
                           state.about.license_file, state.about.readme_file);
    record.SetInstallDate(install_date);
    // Any std::exception from writing the record becomes false.
    try {
        WriteInstalledModRecord(ModFiles(state.config.ModID()).Record(), record);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string FileKey(std::string_view path) {
    // Resolving and case-folding make two spellings of one path compare equal.
    return platform::fold_case(platform::resolve_path(path));
}

std::vector<std::string> RestoreLines(const RestoreEntry& entry) {
    // First copy the backup over the target, then delete the backup. The form
    // "tCopyFileEx('backup', 'target'" is exactly what ReadRecordedChanges parses.
    return {"tCopyFileEx('" + QuoteScriptPath(entry.backup) + "', '" +
                QuoteScriptPath(entry.target) + "', [pcfOverwrite]);",
            "tDeleteFile('" + QuoteScriptPath(entry.backup) + "');"};
}

std::optional<std::string> DeletedFile(std::string_view line) {
    constexpr std::string_view kStart = "tDeleteFile (";
    if (!line.starts_with(kStart)) {
        return std::nullopt;
    }
    std::size_t pos = kStart.size();
    auto file = LiteralAt(line, pos);
    // Only one literal followed by exactly ");" is accepted. "tDeleteFile ('a''b');" gives "a'b",
    // while "tDeleteFile('x');" or a trailing space gives nothing.
    if (!file || line.substr(pos) != ");") {
        return std::nullopt;
    }
    return file;
}

RecordedChanges ReadRecordedChanges(const ModFiles& files) {
    RecordedChanges changes;
    if (auto text = platform::read_file(files.UninstallScript())) {
        // The uninstall lines are kept whole so WriteRecordedChanges can write them back
        // unchanged.
        changes.uninstall_lines = SplitLines(*text);
    }
    for (const auto& line : changes.uninstall_lines) {
        // Every DeleteLine-form line counts as an installed file, except the one deleting the
        // backup index.
        if (auto file = DeletedFile(line); file && FileKey(*file) != FileKey(files.BackupIndex())) {
            changes.installed.push_back(std::move(*file));
        }
    }
    if (auto text = platform::read_file(files.RestoreFile())) {
        // Set whenever the file can be read, even if it is empty or none of its lines parse.
        changes.has_restore_file = true;
        constexpr std::string_view kStart = "tCopyFileEx(";
        for (const auto& line : SplitLines(*text)) {
            // Lines in another form, such as the tDeleteFile that follows each copy, are skipped.
            if (!std::string_view(line).starts_with(kStart)) {
                continue;
            }
            std::size_t pos = kStart.size();
            auto backup = LiteralAt(line, pos);
            if (!backup || line.compare(pos, 2, ", ") != 0) {
                continue;
            }
            pos += 2;
            if (auto target = LiteralAt(line, pos)) {
                changes.restores.push_back({std::move(*backup), std::move(*target)});
            }
        }
    }
    // Defaults to 0 when there is no index file or no such key.
    changes.backup_index = IniFile(files.BackupIndex()).ReadInteger("backup", "index", 0);
    return changes;
}

void WriteRecordedChanges(const ModFiles& files, RecordedChanges& changes) {
    // The restore file is rebuilt entirely from restores, so an entry removed from the list
    // disappears from the file. This happens only when a restore file existed or there are entries
    // to record.
    if (changes.has_restore_file || !changes.restores.empty()) {
        std::vector<std::string> lines;
        for (const auto& entry : changes.restores) {
            for (auto& line : RestoreLines(entry)) {
                lines.push_back(std::move(line));
            }
        }
        WriteLines(files.RestoreFile(), lines);
        IniFile(files.BackupIndex()).WriteInteger("backup", "index", changes.backup_index);
        if (!changes.has_restore_file) {
            // Before the last line ("end."), as the installer would have placed them.
            auto end = changes.uninstall_lines.empty() ? changes.uninstall_lines.end()
                                                       : std::prev(changes.uninstall_lines.end());
            changes.uninstall_lines.insert(
                end, {DeleteLine(files.BackupIndex()), "{$I " + files.RestoreFileName() + "};"});
            // This is why changes is not const: a second call does not insert the lines again.
            changes.has_restore_file = true;
        }
    }
    // An empty list leaves any uninstall script on disk as it is.
    if (!changes.uninstall_lines.empty()) {
        WriteLines(files.UninstallScript(), changes.uninstall_lines);
    }
}

} // namespace dln::modscript
