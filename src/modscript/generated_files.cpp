#include "modscript/generated_files.h"

#include "common/environment.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "modscript/declarations.h"
#include "modscript/mod_files.h"
#include "modscript/script_check.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/unicode.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace dln::modscript {

namespace fs = std::filesystem;

namespace {

mode_t DefaultMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the open source into the open target; copy_file_range first (no
// trip through user space), plain reads where the file systems refuse it.
bool CopyContent(int in, int out) {
    for (;;) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (n > 0) {
            continue;
        }
        if (n == 0) {
            return true;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
            return false;
        }
        break;
    }
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0) {
            return true;
        }
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) {
            return false;
        }
    }
}

void WriteLines(const std::string& file, const std::vector<std::string>& lines) {
    platform::write_file_atomic(file, JoinCrlf(lines));
}

// The lines of a generated file (CRLF, or LF, after each).
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + ((text.compare(end, 2, "\r\n") == 0) ? 2 : 1);
    }
    return lines;
}

// The script string literal at text[pos] (an apostrophe), with doubled
// apostrophes made single; pos moves past its closing apostrophe.
std::optional<std::string> LiteralAt(std::string_view text, std::size_t& pos) {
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
    return "tDeleteFile ('" + QuoteScriptPath(path) + "');";
}

bool CopyFileReplacing(const std::string& from, const std::string& to) {
    const std::string source = platform::resolve_path(from);
    const std::string target = platform::resolve_path(to);
    if (target.empty() || target.back() == '/') {
        return false;
    }
    int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return false;
    }
    struct stat source_info {};
    if (::fstat(in, &source_info) != 0 || !S_ISREG(source_info.st_mode)) {
        ::close(in);
        return false;
    }
    struct stat target_info {};
    mode_t mode = DefaultMode();
    if (::stat(target.c_str(), &target_info) == 0) {
        if (!S_ISREG(target_info.st_mode)) {
            ::close(in);
            return false;
        }
        mode = target_info.st_mode & 07777;
    }
    const fs::path target_path(target);
    std::string temp =
        (target_path.parent_path() / ("." + target_path.filename().string() + ".dlncopy-XXXXXX"))
            .string();
    if (target_path.parent_path().empty()) {
        temp = "." + target_path.filename().string() + ".dlncopy-XXXXXX";
    }
    int out = ::mkstemp(temp.data());
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = CopyContent(in, out) && ::fchmod(out, mode) == 0;
    ok = (::close(out) == 0) && ok;
    ::close(in);
    if (ok && ::rename(temp.c_str(), target.c_str()) == 0) {
        platform::note_path_created(target);
        return true;
    }
    ::unlink(temp.c_str());
    return false;
}

void BackUpFile(ScriptRunState& state, const std::string& file) {
    const ModFiles files(state.config.ModID());
    std::error_code ec;
    if (fs::create_directories(files.BackupFolder(), ec)) {
        platform::note_path_created(files.BackupFolder());
    }
    const std::string backup = files.BackupFile(state.backup_index);
    // A failed backup is not reported: its restore lines then do nothing at removal.
    (void)CopyFileReplacing(file, backup);
    for (auto& line : RestoreLines({backup, file})) {
        state.restore_lines.push_back(std::move(line));
    }
    ++state.backup_index;
}

std::string JoinCrlf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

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
    if (!state.config.Uninstallable()) {
        return;
    }
    const ModFiles files(state.config.ModID());
    if (state.do_backup) {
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
    pascal::Engine engine;
    register_declarations(engine, Host::Uninstaller, {});
    // The restore file comes from this run, not from the disk; any other
    // include is looked up where the uninstaller will look for it.
    const std::string restore = JoinCrlf(state.restore_lines);
    auto on_disk = IncludesFrom(ModFiles::RestoreFolder());
    engine.set_include_resolver([&](const std::string& name,
                                    const std::string& from) -> std::optional<pascal::IncludeFile> {
        if (state.do_backup && platform::iequals(name, files.RestoreFileName())) {
            return pascal::IncludeFile{files.RestoreFileName(), restore};
        }
        return on_disk(name, from);
    });
    const std::string name = fs::path(files.UninstallScript()).filename().string();
    pascal::CompileResult result = engine.compile(name, JoinCrlf(UninstallScriptLines(state)));
    if (result.ok) {
        return std::nullopt;
    }
    if (result.messages.empty()) {
        return pascal::Message{name, 0, 0, GetMessageString(5)};
    }
    return result.messages.front();
}

void DeleteTemporaryFiles(const ScriptRunState& state) {
    for (const auto& file : state.delete_after_install) {
        std::error_code ec;
        const std::string path = platform::resolve_path(file);
        if (!fs::is_directory(path, ec) && fs::remove(path, ec)) {
            platform::note_path_removed(path);
        }
    }
}

bool WriteInstalledRecord(const ScriptRunState& state, double install_date) {
    TInstalledModRecord record;
    record.SetConfig(state.config);
    record.SetAboutModInfo(state.about.support_url, state.about.update_url,
                           state.about.license_file, state.about.readme_file);
    record.SetInstallDate(install_date);
    try {
        WriteInstalledModRecord(ModFiles(state.config.ModID()).Record(), record);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string FileKey(std::string_view path) {
    return platform::fold_case(platform::resolve_path(path));
}

std::vector<std::string> RestoreLines(const RestoreEntry& entry) {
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
    if (!file || line.substr(pos) != ");") {
        return std::nullopt;
    }
    return file;
}

RecordedChanges ReadRecordedChanges(const ModFiles& files) {
    RecordedChanges changes;
    if (auto text = platform::read_file(files.UninstallScript())) {
        changes.uninstall_lines = SplitLines(*text);
    }
    for (const auto& line : changes.uninstall_lines) {
        if (auto file = DeletedFile(line); file && FileKey(*file) != FileKey(files.BackupIndex())) {
            changes.installed.push_back(std::move(*file));
        }
    }
    if (auto text = platform::read_file(files.RestoreFile())) {
        changes.has_restore_file = true;
        constexpr std::string_view kStart = "tCopyFileEx(";
        for (const auto& line : SplitLines(*text)) {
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
    changes.backup_index = IniFile(files.BackupIndex()).ReadInteger("backup", "index", 0);
    return changes;
}

void WriteRecordedChanges(const ModFiles& files, RecordedChanges& changes) {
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
            changes.has_restore_file = true;
        }
    }
    if (!changes.uninstall_lines.empty()) {
        WriteLines(files.UninstallScript(), changes.uninstall_lines);
    }
}

} // namespace dln::modscript
