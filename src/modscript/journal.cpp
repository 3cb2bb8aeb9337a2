#include "modscript/journal.h"

#include "common/environment.h"
#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "modscript/generated_files.h"
#include "modscript/mod_files.h"
#include "platform/files.h"
#include "platform/instance_lock.h"
#include "platform/paths.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace dln::modscript {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "operation.log";

// Entry types.
constexpr char kBegin = 'B';     // kind, ModID, ModName
constexpr char kKept = 'S';      // path, name of its kept bytes beside the log
constexpr char kAbsent = 'N';    // path of a file that did not exist
constexpr char kNewFolder = 'F'; // folder that did not exist
constexpr char kOldFolder = 'R'; // folder that existed (and is to be removed)
constexpr char kLink = 'L';      // path of a symbolic link, its text
constexpr char kCommit = 'K';

std::uint32_t Crc32(std::string_view data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char ch : data) {
        crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

void PutU32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::uint32_t GetU32(std::string_view in, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    }
    return v;
}

struct Entry {
    char type = 0;
    std::vector<std::string> fields;
};

// The entries up to the first one that is cut short or does not check.
std::vector<Entry> ReadLog(const std::string& file) {
    std::vector<Entry> entries;
    auto data = platform::read_file(file);
    if (!data) {
        return entries;
    }
    std::string_view in = *data;
    std::size_t at = 0;
    while (in.size() - at >= 8) {
        const std::uint32_t size = GetU32(in, at);
        const std::uint32_t crc = GetU32(in, at + 4);
        if (size == 0 || size > in.size() - at - 8) {
            break;
        }
        std::string_view payload = in.substr(at + 8, size);
        if (Crc32(payload) != crc) {
            break;
        }
        Entry e;
        e.type = payload[0];
        std::size_t start = 1;
        for (;;) {
            const std::size_t end = payload.find('\0', start);
            e.fields.emplace_back(payload.substr(
                start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) {
                break;
            }
            start = end + 1;
        }
        entries.push_back(std::move(e));
        at += 8 + size;
    }
    return entries;
}

std::string Field(const Entry& e, std::size_t i) {
    return i < e.fields.size() ? e.fields[i] : std::string();
}

// Entries name absolute paths: the rollback may run from another folder.
std::string Absolute(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

// A folder's absolute path without a trailing '/'.
std::string FolderPath(const std::string& folder) {
    return platform::without_trailing_slash(Absolute(folder));
}

bool LStat(const std::string& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0;
}

// Removes the temporary files an interrupted atomic write of path left.
void RemoveTemporariesOf(const std::string& path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(p.parent_path(), ec)) {
        if (platform::is_temporary_of(entry.path().filename().string(), name)) {
            fs::remove(entry.path(), ec);
        }
    }
}

// Puts every change of the entries back, newest first. Safe to repeat: a
// rollback cut short and run again ends the same.
void Undo(const std::vector<Entry>& entries, const std::string& folder) {
    std::vector<std::string> failed;
    std::vector<std::string> touched;
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        const Entry& e = *it;
        const std::string path = Field(e, 0);
        if (path.empty()) {
            continue;
        }
        std::error_code ec;
        struct stat now {};
        const bool present = LStat(path, now);
        switch (e.type) {
        case kKept: {
            touched.push_back(path);
            RemoveTemporariesOf(path);
            const std::string kept = folder + Field(e, 1);
            struct stat saved {};
            if (!LStat(kept, saved)) {
                failed.push_back(path);
                break;
            }
            if (present && now.st_dev == saved.st_dev && now.st_ino == saved.st_ino) {
                break; // still the very file that was kept: never changed
            }
            if (present && S_ISDIR(now.st_mode)) {
                fs::remove(path, ec); // a folder made in its place (empty by now)
            }
            fs::create_directories(fs::path(path).parent_path(), ec);
            if (!platform::copy_file_atomic(kept, path, platform::Durability::Unsynced)) {
                failed.push_back(path);
            }
            break;
        }
        case kAbsent:
            touched.push_back(path);
            if (present && !S_ISDIR(now.st_mode)) {
                fs::remove(path, ec);
            }
            RemoveTemporariesOf(path);
            break;
        case kNewFolder:
            touched.push_back(path);
            if (present && S_ISDIR(now.st_mode)) {
                ::rmdir(path.c_str()); // only when empty: what else is there stays
            }
            break;
        case kOldFolder:
            fs::create_directories(path, ec);
            break;
        case kLink:
            if (!present) {
                fs::create_directories(fs::path(path).parent_path(), ec);
                fs::create_symlink(Field(e, 1), path, ec);
            }
            break;
        default:
            break;
        }
    }
    // What was put back is on disk before the journal that could put it back goes.
    platform::sync_paths(touched);
    if (!failed.empty()) {
        throw platform::FileError(
            "cannot put back " + failed.front() +
            (failed.size() > 1 ? " (and " + std::to_string(failed.size() - 1) + " more)" : ""));
    }
}

// Removes the log first (the operation is over from then on), then what it kept.
void RemoveJournal(const std::string& folder) {
    std::error_code ec;
    fs::remove(folder + kLogName, ec);
    platform::sync_folder(folder);
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        fs::remove(entry.path(), ec);
    }
    fs::remove(folder, ec); // only there while an operation runs
}

} // namespace

std::string JournalFolder() {
    return GetDLN_SMPath() + "installed/journal/";
}

Journal::Journal(OperationKind kind, std::string mod_id, std::string mod_name)
    : kind_(kind), mod_id_(std::move(mod_id)), mod_name_(std::move(mod_name)) {}

Journal::~Journal() {
    if (Open()) {
        try {
            RollBack();
        } catch (const std::exception&) {
            // The journal stays on disk; the next start finishes the rollback.
        }
    }
}

void Journal::Start() {
    if (Open()) {
        return;
    }
    if (ended_) {
        throw platform::FileError("the operation is already over");
    }
    const std::string folder = JournalFolder();
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string log = folder + kLogName;
    if (fs::exists(log, ec)) {
        throw platform::FileError("an interrupted operation has not been finished: " + log);
    }
    // Files kept by an operation whose end was cut short after its log went.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        fs::remove(entry.path(), ec);
    }
    fd_ = ::open(log.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        throw platform::FileError("cannot write " + log + ": " + std::strerror(errno));
    }
    folder_dirty_ = true;
    Append(kBegin, {kind_ == OperationKind::Install ? "install" : "removal", mod_id_, mod_name_});
    Sync();
}

void Journal::Append(char type, const std::vector<std::string>& fields) {
    std::string payload(1, type);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) {
            payload += '\0';
        }
        payload += fields[i];
    }
    std::string framed;
    PutU32(framed, static_cast<std::uint32_t>(payload.size()));
    PutU32(framed, Crc32(payload));
    framed += payload;
    // One write per entry: a process killed now leaves the entry whole or not
    // at all; a power loss may cut it, which its check shows.
    const char* p = framed.data();
    std::size_t left = framed.size();
    while (left > 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw platform::FileError(std::string("cannot write the operation journal: ") +
                                      std::strerror(n < 0 ? errno : EIO));
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ++entries_;
}

void Journal::Sync() {
    if (synced_ == entries_ && !folder_dirty_) {
        return;
    }
    if (folder_dirty_) {
        platform::sync_folder(JournalFolder());
        folder_dirty_ = false;
    }
    if (::fdatasync(fd_) != 0) {
        throw platform::FileError(std::string("cannot write the operation journal: ") +
                                  std::strerror(errno));
    }
    synced_ = entries_;
}

bool Journal::EnsureDurable(const std::string& path) {
    auto it = covered_.find(path);
    if (it == covered_.end()) {
        return false;
    }
    if (it->second >= synced_) {
        Sync();
    }
    return true;
}

void Journal::Keep(const std::string& path, bool copy) {
    const std::string name = "k" + std::to_string(kept_++);
    const std::string kept = JournalFolder() + name;
    // A link keeps the old file itself: replacing by rename or deleting leaves
    // it untouched, and nothing is copied. Elsewhere (another file system) a copy.
    if (copy || ::link(path.c_str(), kept.c_str()) != 0) {
        if (!platform::copy_file_atomic(path, kept, platform::Durability::Synced)) {
            throw platform::FileError("cannot keep a copy of " + path +
                                      " before changing it; nothing was changed");
        }
    }
    folder_dirty_ = true;
    covered_[path] = entries_;
    Append(kKept, {path, name});
}

void Journal::NoteFolder(char type, const std::string& folder) {
    if (covered_.count(folder) != 0) {
        return;
    }
    covered_[folder] = entries_;
    Append(type, {folder});
}

void Journal::NoteAbsent(const std::string& path) {
    // Missing folders first, outermost first: undone newest first, the file
    // goes before its folders. A folder the journal covers already had its
    // own missing parents noted then (or existed): the search ends there.
    std::vector<std::string> missing;
    struct stat st {};
    for (fs::path p = fs::path(path).parent_path();
         !p.empty() && p != p.root_path() && covered_.count(p.string()) == 0 &&
         !LStat(p.string(), st);
         p = p.parent_path()) {
        missing.push_back(p.string());
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        NoteFolder(kNewFolder, *it);
    }
    covered_[path] = entries_;
    Append(kAbsent, {path});
}

void Journal::BeforeReplace(const std::string& given) {
    Start();
    const std::string path = Absolute(given);
    if (EnsureDurable(path)) {
        return;
    }
    struct stat st {};
    if (!LStat(path, st)) {
        NoteAbsent(path);
    } else if (S_ISREG(st.st_mode)) {
        Keep(path, false);
    } else if (S_ISLNK(st.st_mode)) {
        std::error_code ec;
        covered_[path] = entries_;
        Append(kLink, {path, fs::read_symlink(path, ec).string()});
    }
    Sync();
}

void Journal::BeforeInPlaceWrite(const std::string& given) {
    Start();
    const std::string path = Absolute(given);
    auto it = covered_.find(path);
    if (it != covered_.end()) {
        // Kept as a link to this very file? Then writing it would change the
        // kept bytes too: the link becomes a copy first.
        const std::string kept = JournalFolder() + "k";
        struct stat now {};
        for (std::size_t k = 0; k < static_cast<std::size_t>(kept_); ++k) {
            struct stat st {};
            const std::string name = kept + std::to_string(k);
            if (LStat(name, st) && LStat(path, now) && st.st_ino == now.st_ino &&
                st.st_dev == now.st_dev) {
                if (!platform::copy_file_atomic(name, name, platform::Durability::Synced)) {
                    throw platform::FileError("cannot keep a copy of " + path);
                }
                folder_dirty_ = true;
            }
        }
        Sync();
        return;
    }
    struct stat st {};
    if (LStat(path, st) && S_ISREG(st.st_mode)) {
        Keep(path, true);
    } else if (!LStat(path, st)) {
        NoteAbsent(path);
    }
    Sync();
}

void Journal::BeforeCreateFolder(const std::string& folder) {
    Start();
    const std::string path = FolderPath(folder);
    std::vector<std::string> missing;
    struct stat st {};
    for (fs::path p(path); !p.empty() && p != p.root_path() && !LStat(p.string(), st);
         p = p.parent_path()) {
        missing.push_back(p.string());
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (!EnsureDurable(*it)) {
            NoteFolder(kNewFolder, *it);
        }
    }
    Sync();
}

void Journal::BeforeRemoveTree(const std::string& folder) {
    Start();
    const std::string root = FolderPath(folder);
    std::error_code ec;
    struct stat st {};
    if (!LStat(root, st) || !S_ISDIR(st.st_mode)) {
        return;
    }
    NoteFolder(kOldFolder, root);
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        if (covered_.count(path) != 0 || !LStat(path, st)) {
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            NoteFolder(kOldFolder, path);
        } else if (S_ISREG(st.st_mode)) {
            Keep(path, false);
        } else if (S_ISLNK(st.st_mode)) {
            covered_[path] = entries_;
            Append(kLink, {path, fs::read_symlink(path, ec).string()});
        }
    }
    Sync();
}

void Journal::Plan(const std::vector<std::string>& paths) {
    Start();
    for (const auto& given : paths) {
        const std::string path = given.empty() ? given : Absolute(given);
        if (path.empty() || covered_.count(path) != 0) {
            continue;
        }
        struct stat st {};
        if (!LStat(path, st)) {
            NoteAbsent(path);
        } else if (S_ISREG(st.st_mode)) {
            try {
                Keep(path, false);
            } catch (const platform::FileError&) {
                // Not kept now: the change itself will try again and stop if it must.
            }
        }
    }
    Sync();
}

void Journal::Commit() {
    if (!Open()) {
        return;
    }
    // The operation's own writes (copies are not synced one by one) reach the
    // disk before the journal says they are complete: every path it covers.
    std::vector<std::string> changed;
    changed.reserve(covered_.size());
    for (const auto& entry : covered_) {
        changed.push_back(entry.first);
    }
    platform::sync_paths(changed);
    Append(kCommit, {"commit"});
    Sync();
}

bool Journal::End() {
    ended_ = true;
    if (!Open()) {
        return false;
    }
    ::close(fd_);
    fd_ = -1;
    return true;
}

void Journal::Finish() {
    if (End()) {
        RemoveJournal(JournalFolder());
    }
}

void Journal::RollBack() {
    if (!End()) {
        return;
    }
    const std::string folder = JournalFolder();
    Undo(ReadLog(folder + kLogName), folder);
    RemoveJournal(folder);
}

bool FinishInterruptedOperation() {
    const std::string folder = JournalFolder();
    const std::string log = folder + kLogName;
    std::error_code ec;
    if (!fs::exists(log, ec)) {
        // What an operation whose end was cut short after its log went left.
        if (fs::exists(folder, ec)) {
            RemoveJournal(folder);
        }
        return false;
    }
    const std::vector<Entry> entries = ReadLog(log);
    if (entries.empty() || entries.front().type != kBegin) {
        // Cut short before its first entry was on disk: nothing was changed yet.
        RemoveJournal(folder);
        return false;
    }
    const Entry& begin = entries.front();
    const bool install = Field(begin, 0) == "install";
    const std::string id = Field(begin, 1);
    const std::string name = Field(begin, 2);
    bool committed = false;
    for (const Entry& e : entries) {
        committed = committed || e.type == kCommit;
    }
    try {
        if (install && committed && fs::exists(ModFiles(id).Record(), ec)) {
            // Killed after the record was written: the installation is complete.
            RemoveJournal(folder);
            return false;
        }
        if (!install && committed) {
            // The mod's files were all removed: only its records were left to delete.
            DeleteRecordAndScripts(id);
            RemoveJournal(folder);
            ShowMessageBox(Format(GetMessageString(87), {name}), mbInformation, mbOK);
            return true;
        }
        Undo(entries, folder);
        RemoveJournal(folder);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mbError, mbOK);
        return true;
    }
    ShowMessageBox(Format(install ? GetMessageString(85) : GetMessageString(86), {name}), mbWarning,
                   mbOK);
    return true;
}

void FinishInterruptedOperationIfIdle() {
    try {
        if (auto lock = platform::InstanceLock::try_acquire(kOperationLockId)) {
            FinishInterruptedOperation();
        }
    } catch (const std::system_error&) {
        // No lock can be taken at all: better leave the journal to the installer.
    }
}

} // namespace dln::modscript
