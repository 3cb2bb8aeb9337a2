/*
 * Collects folders, files and in-memory byte records under checked archive paths, then writes them
 * as one 7z archive through 7-Zip's library. Items pile up in Impl until WriteTo creates a
 * temporary file beside the target and hands the library an ArchiveOutStream over it plus an
 * UpdateCallback that serves each item's properties and input stream. The callback and streams
 * share a WriteState holding the first error and a stop flag, so a failure on one worker thread
 * makes the others abort, and that recorded error is what WriteTo throws. On success the temporary
 * file is synced, closed and renamed over the target; on failure it is unlinked.
 */
#include "archive/out_archive.h"

#include "archive/archive_error.h"
#include "archive/com_object.h"
#include "archive/entry_path.h"
#include "archive/posix_io.h"
#include "archive/sevenzip_library.h"
#include "archive/utf16.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dln::archive {

namespace {

using sz::HRESULT;

// Wraps a path in single quotes for error messages; nothing inside is escaped.
std::string Quoted(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

// One entry to pack. Kind decides what GetStream serves: File reads source from disk, Bytes serves
// bytes from memory, Folder has no data. path is the checked UTF-8 name and path16 the same name
// in UTF-16, which is what the library receives as kpidPath.
struct Item {
    enum class Kind { Folder, File, Bytes };
    Kind kind = Kind::File;
    std::string path;
    std::u16string path16;
    std::filesystem::path source;
    std::string bytes;
    std::uint64_t size = 0;
    std::uint32_t attrib = 0;
    std::uint64_t mtime = 0; // FILETIME ticks
};

// Current wall-clock time as FILETIME ticks, used for byte records and for folders added without a
// source.
std::uint64_t Now() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

// Builds the attribute word with the Unix extension: the low bits flag a directory or an ordinary
// file, and the high 16 bits carry st_mode. Example: mode 0100644 gives kAttribArchive |
// kAttribUnixExtension | (0100644 << 16); mode 0100444 has no write bit, so kAttribReadOnly is
// added too.
std::uint32_t Attributes(bool folder, std::uint32_t mode) {
    std::uint32_t attrib = (folder ? sz::kAttribDirectory : sz::kAttribArchive) |
                           sz::kAttribUnixExtension | (mode << 16);
    // Only files get the read-only flag; a folder keeps its mode bits but is never marked
    // read-only here.
    if (!folder && (mode & 0222) == 0) {
        attrib |= sz::kAttribReadOnly;
    }
    return attrib;
}

// What one UpdateItems run shares between the callback and the streams.
class WriteState {
public:
    // Holds references, not copies, to the library, the item list and the password, so those Impl
    // members must stay alive and unchanged while the library uses this state.
    WriteState(const SevenZipLibrary& lib, const std::vector<Item>& items,
               const std::optional<std::u16string>& password, std::filesystem::path target)
        : lib_(lib), items_(items), password_(password), target_(std::move(target)) {}

    const SevenZipLibrary& Lib() const { return lib_; }
    const std::vector<Item>& Items() const { return items_; }
    const std::optional<std::u16string>& Password() const { return password_; }
    const std::filesystem::path& Target() const { return target_; }
    // Read without the mutex through the atomic flag; streams and the callback poll it to return
    // E_ABORT once any item has failed.
    bool Stopped() const { return stop_; }

    // Keeps only the first error, under the mutex, so later errors on other threads, often caused
    // by the abort itself, do not replace the real cause. The stop flag is set on every call.
    void Fail(ArchiveError error) {
        std::lock_guard lock(mutex_);
        if (!error_) {
            error_ = std::move(error);
        }
        stop_ = true;
    }
    // Read without the lock; WriteTo reads it only after UpdateItems has returned.
    const std::optional<ArchiveError>& Error() const { return error_; }

private:
    const SevenZipLibrary& lib_;
    const std::vector<Item>& items_;
    const std::optional<std::u16string>& password_;
    std::filesystem::path target_;
    std::mutex mutex_;
    std::optional<ArchiveError> error_;
    std::atomic<bool> stop_{false};
};

// One source file, read on the library's worker threads.
class SourceInStream final : public sz::ISequentialInStream {
public:
    // Takes ownership of fd, which the destructor closes when the last reference is released.
    SourceInStream(std::shared_ptr<WriteState> state, int fd, std::filesystem::path source)
        : state_(std::move(state)), fd_(fd), source_(std::move(source)) {}

    HRESULT QueryInterface(const sz::GUID& iid, void** out) override {
        if (iid == sz::IID_IUnknown || iid == sz::IID_ISequentialInStream) {
            *out = static_cast<sz::ISequentialInStream*>(this);
            AddRef();
            return sz::S_OK;
        }
        *out = nullptr;
        return sz::E_NOINTERFACE;
    }
    DLN_COM_REFCOUNT

    HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) override {
        if (processed) {
            *processed = 0;
        }
        // Once another item has failed, no more data is read from this file.
        if (state_->Stopped()) {
            return sz::E_ABORT;
        }
        // Retries only on EINTR. Each call does one read: a short count is passed back through
        // processed, and 0 signals end of file to the library.
        for (;;) {
            const ssize_t n = ::read(fd_, data, size);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                const int err = errno;
                // The error carries the file name, so WriteTo can report which source failed
                // rather than only the HRESULT.
                state_->Fail(
                    ArchiveError(ArchiveErrorKind::SourceUnreadable,
                                 "Cannot read " + Quoted(source_) + ": " + ErrnoText(err) + "."));
                return HresultFromErrno(err);
            }
            if (processed) {
                *processed = static_cast<std::uint32_t>(n);
            }
            return sz::S_OK;
        }
    }

private:
    // Private, so the object is destroyed only through Release; closing the descriptor here ties
    // its lifetime to the library's last reference.
    ~SourceInStream() { ::close(fd_); }
    RefCount refs_;
    std::shared_ptr<WriteState> state_;
    int fd_;
    std::filesystem::path source_;
};

// Bytes held in memory (a record made by the caller).
class BytesInStream final : public sz::ISequentialInStream {
public:
    // Keeps a view of the Item's bytes, not a copy, so the item list must outlive the stream.
    explicit BytesInStream(std::string_view bytes) : bytes_(bytes) {}

    HRESULT QueryInterface(const sz::GUID& iid, void** out) override {
        if (iid == sz::IID_IUnknown || iid == sz::IID_ISequentialInStream) {
            *out = static_cast<sz::ISequentialInStream*>(this);
            AddRef();
            return sz::S_OK;
        }
        *out = nullptr;
        return sz::E_NOINTERFACE;
    }
    DLN_COM_REFCOUNT

    HRESULT Read(void* data, std::uint32_t size, std::uint32_t* processed) override {
        // position_ never passes bytes_.size(), so the subtraction cannot underflow. Example: 10
        // bytes read in calls of 4 return 4, 4, 2, then 0, and 0 with S_OK ends the stream.
        const std::size_t n = std::min<std::size_t>(size, bytes_.size() - position_);
        std::copy_n(bytes_.data() + position_, n, static_cast<char*>(data));
        position_ += n;
        if (processed) {
            *processed = static_cast<std::uint32_t>(n);
        }
        return sz::S_OK;
    }

private:
    ~BytesInStream() = default;
    RefCount refs_;
    std::string_view bytes_;
    std::size_t position_ = 0;
};

// The archive being written; the library seeks back to finish its start header.
class ArchiveOutStream final : public sz::IOutStream {
public:
    // Does not own fd; WriteTo closes it.
    ArchiveOutStream(std::shared_ptr<WriteState> state, int fd)
        : state_(std::move(state)), fd_(fd) {}

    HRESULT QueryInterface(const sz::GUID& iid, void** out) override {
        if (iid == sz::IID_IUnknown || iid == sz::IID_ISequentialOutStream ||
            iid == sz::IID_IOutStream) {
            *out = static_cast<sz::IOutStream*>(this);
            AddRef();
            return sz::S_OK;
        }
        *out = nullptr;
        return sz::E_NOINTERFACE;
    }
    DLN_COM_REFCOUNT

    HRESULT Write(const void* data, std::uint32_t size, std::uint32_t* processed) override {
        if (processed) {
            *processed = 0;
        }
        // The stream's own position_ is handed to WriteAll, so Seek only moves position_ and never
        // the descriptor's offset.
        if (const int err = WriteAll(fd_, data, size, static_cast<std::int64_t>(position_));
            err != 0) {
            // ENOSPC and EDQUOT both count as a full disk and get the short message; other errors
            // include the errno text.
            const bool full = err == ENOSPC || err == EDQUOT;
            state_->Fail(ArchiveError(
                full ? ArchiveErrorKind::DiskFull : ArchiveErrorKind::WriteFailed,
                (full ? "The disk is full: cannot write " : "Cannot write ") +
                    Quoted(state_->Target()) + (full ? "." : ": " + ErrnoText(err) + ".")));
            return HresultFromErrno(err);
        }
        position_ += size;
        if (processed) {
            *processed = size;
        }
        return sz::S_OK;
    }

    // origin 0 is the start, 1 the current position_, 2 the end of the file; anything else is
    // E_INVALIDARG.
    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override {
        std::int64_t base = 0;
        if (origin == 1) {
            base = static_cast<std::int64_t>(position_);
        } else if (origin == 2) {
            // The end comes from fstat, because after a seek back position_ no longer equals the
            // file's size.
            struct stat st {};
            if (::fstat(fd_, &st) != 0) {
                return HresultFromErrno(errno);
            }
            base = st.st_size;
        } else if (origin != 0) {
            return sz::E_INVALIDARG;
        }
        // Refuses positions before the start: base 100 with offset -150 gives EINVAL, while offset
        // -100 gives position 0. Positions past the end are accepted.
        if (offset < 0 && -offset > base) {
            return HresultFromErrno(EINVAL);
        }
        position_ = static_cast<std::uint64_t>(base + offset);
        if (newPosition) {
            *newPosition = position_;
        }
        return sz::S_OK;
    }

    // Truncates or extends the temporary file to the size the library asks for.
    HRESULT SetSize(std::uint64_t newSize) override {
        if (::ftruncate(fd_, static_cast<off_t>(newSize)) != 0) {
            return HresultFromErrno(errno);
        }
        return sz::S_OK;
    }

private:
    ~ArchiveOutStream() = default; // the descriptor belongs to WriteTo
    RefCount refs_;
    std::shared_ptr<WriteState> state_;
    int fd_;
    std::uint64_t position_ = 0;
};

// Answers the library's per-item questions by index into the shared item list and supplies the
// password; the list is written as a fresh archive with no existing items.
class UpdateCallback final : public sz::IArchiveUpdateCallback, public sz::ICryptoGetTextPassword2 {
public:
    explicit UpdateCallback(std::shared_ptr<WriteState> state) : state_(std::move(state)) {}

    HRESULT QueryInterface(const sz::GUID& iid, void** out) override {
        if (iid == sz::IID_IUnknown || iid == sz::IID_IProgress ||
            iid == sz::IID_IArchiveUpdateCallback) {
            *out = static_cast<sz::IArchiveUpdateCallback*>(this);
        } else if (iid == sz::IID_ICryptoGetTextPassword2) {
            *out = static_cast<sz::ICryptoGetTextPassword2*>(this);
        } else {
            *out = nullptr;
            return sz::E_NOINTERFACE;
        }
        AddRef();
        return sz::S_OK;
    }
    DLN_COM_REFCOUNT

    HRESULT SetTotal(std::uint64_t) override { return sz::S_OK; }
    // Polled by the library as it works; returning E_ABORT after a Fail ends the whole run.
    HRESULT SetCompleted(const std::uint64_t*) override {
        return state_->Stopped() ? sz::E_ABORT : sz::S_OK;
    }

    // Marks every index as new data with new properties and no index in an existing archive.
    HRESULT GetUpdateItemInfo(std::uint32_t, std::int32_t* newData, std::int32_t* newProps,
                              std::uint32_t* indexInArchive) override {
        if (newData) {
            *newData = 1;
        }
        if (newProps) {
            *newProps = 1;
        }
        if (indexInArchive) {
            *indexInArchive = 0xFFFFFFFFu;
        }
        return sz::S_OK;
    }

    HRESULT GetProperty(std::uint32_t index, sz::PROPID propID, sz::PROPVARIANT* value) override {
        // Set first so any early return or unhandled property leaves the variant empty.
        value->vt = sz::VT_EMPTY;
        if (index >= state_->Items().size()) {
            return sz::E_INVALIDARG;
        }
        const Item& item = state_->Items()[index];
        const bool folder = item.kind == Item::Kind::Folder;
        switch (propID) {
        case sz::kpidPath:
            value->bstrVal = state_->Lib().AllocString(item.path16);
            if (value->bstrVal == nullptr) {
                return sz::E_OUTOFMEMORY;
            }
            value->vt = sz::VT_BSTR;
            break;
        case sz::kpidIsDir:
            value->vt = sz::VT_BOOL;
            // -1 is the VARIANT_BOOL value for true.
            value->boolVal = folder ? -1 : 0;
            break;
        case sz::kpidSize:
            // Folders report no size, leaving the variant empty.
            if (!folder) {
                value->vt = sz::VT_UI8;
                value->uhVal = item.size;
            }
            break;
        case sz::kpidAttrib:
            value->vt = sz::VT_UI4;
            value->ulVal = item.attrib;
            break;
        case sz::kpidMTime:
            value->vt = sz::VT_FILETIME;
            value->filetime.low = static_cast<std::uint32_t>(item.mtime);
            value->filetime.high = static_cast<std::uint32_t>(item.mtime >> 32);
            break;
        // No item is an anti-item (a deletion marker).
        case sz::kpidIsAnti:
            value->vt = sz::VT_BOOL;
            value->boolVal = 0;
            break;
        default:
            break;
        }
        return sz::S_OK;
    }

    // The null stream set first is what the library sees on every failing or data-less return.
    HRESULT GetStream(std::uint32_t index, sz::ISequentialInStream** inStream) override {
        *inStream = nullptr;
        if (state_->Stopped()) {
            return sz::E_ABORT;
        }
        if (index >= state_->Items().size()) {
            return sz::E_INVALIDARG;
        }
        const Item& item = state_->Items()[index];
        if (item.kind == Item::Kind::Bytes) {
            *inStream = new (std::nothrow) BytesInStream(item.bytes);
            return *inStream ? sz::S_OK : sz::E_OUTOFMEMORY;
        }
        // Folders have no data: success with a null stream.
        if (item.kind == Item::Kind::Folder) {
            return sz::S_OK;
        }
        // O_NOFOLLOW refuses a source that became a symbolic link after AddFile checked it with
        // lstat.
        const int fd = ::open(item.source.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            const int err = errno;
            state_->Fail(
                ArchiveError(ArchiveErrorKind::SourceUnreadable,
                             "Cannot read " + Quoted(item.source) + ": " + ErrnoText(err) + "."));
            return HresultFromErrno(err);
        }
        *inStream = new (std::nothrow) SourceInStream(state_, fd, item.source);
        if (*inStream == nullptr) {
            ::close(fd);
            return sz::E_OUTOFMEMORY;
        }
        return sz::S_OK;
    }

    // Any result other than kOpOK for one item is recorded with its numeric code and aborts the
    // whole archive.
    HRESULT SetOperationResult(std::int32_t result) override {
        if (result != sz::kOpOK) {
            state_->Fail(ArchiveError(ArchiveErrorKind::Failed,
                                      "7-Zip's library could not pack an item (error " +
                                          std::to_string(result) + ")."));
            return sz::E_ABORT;
        }
        return sz::S_OK;
    }

    // A BSTR is returned even without a password, as an empty string, with passwordIsDefined 0.
    HRESULT CryptoGetTextPassword2(std::int32_t* passwordIsDefined, sz::BSTR* password) override {
        const auto& pw = state_->Password();
        *passwordIsDefined = pw ? 1 : 0;
        *password = state_->Lib().AllocString(pw ? std::u16string_view(*pw) : u"");
        return *password ? sz::S_OK : sz::E_OUTOFMEMORY;
    }

private:
    ~UpdateCallback() = default;
    RefCount refs_;
    std::shared_ptr<WriteState> state_;
};

// Accepts a name only if it is valid UTF-8, contains no backslash, and CleanEntryPath returns it
// unchanged; a name it rejects or alters in any character is refused. Example: "a\\b" fails the
// backslash test before CleanEntryPath runs.
std::string CheckedArchivePath(std::string_view path) {
    const std::string given(path);
    const auto utf16 = Utf8ToUtf16(given);
    bool clean = utf16.has_value() && given.find('\\') == std::string::npos;
    if (clean) {
        try {
            clean = CleanEntryPath(*utf16) == given;
        } catch (const ArchiveError&) {
            clean = false;
        }
    }
    if (!clean) {
        throw ArchiveError(ArchiveErrorKind::UnsafeEntry,
                           "The name '" + given +
                               "' cannot be stored in an archive: it must be valid UTF-8, "
                               "relative, without empty, '.' or '..' parts and without '\\'.");
    }
    return given;
}

// Combined with the process id, gives each WriteTo call a distinct temporary name; atomic so
// concurrent calls never share one.
std::atomic<std::uint64_t> g_temp_counter{0};

} // namespace

struct T7zOutArchive::Impl {
    std::shared_ptr<SevenZipLibrary> lib;
    std::vector<Item> items;
    std::optional<std::u16string> password;
    // Level 5 unless set; threads 0 means one per hardware thread.
    unsigned level = 5;
    unsigned threads = 0;

    // Overwrites the password's characters before the string is freed.
    ~Impl() {
        if (password) {
            std::fill(password->begin(), password->end(), u'\0');
        }
    }

    // The path is checked before anything is stored, so a refused name leaves the list unchanged.
    // The dereference is sound because CheckedArchivePath already verified the conversion.
    // Duplicate paths are not detected.
    void Add(Item item) {
        item.path = CheckedArchivePath(item.path);
        item.path16 = *Utf8ToUtf16(item.path);
        items.push_back(std::move(item));
    }

    // Sets "x" (level), "0" (first method, LZMA2), "mt" (threads) and, with a password, "he" to
    // encrypt the header. values always has four slots, but without a password only three names
    // are passed, so the fourth is never read.
    void SetProperties(sz::IOutArchive& archive) {
        std::vector<const wchar_t*> names = {L"x", L"0", L"mt"};
        std::vector<sz::PROPVARIANT> values(4);
        values[0].vt = sz::VT_UI4;
        values[0].ulVal = level;
        values[1].vt = sz::VT_BSTR;
        // Allocated by the library and freed by ClearVariant below, whatever the call returned.
        values[1].bstrVal = lib->AllocString(u"LZMA2");
        values[2].vt = sz::VT_UI4;
        // hardware_concurrency may return 0; max keeps at least one thread.
        values[2].ulVal =
            threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
        if (password) {
            names.push_back(L"he");
            values[3].vt = sz::VT_BOOL;
            values[3].boolVal = -1;
        }
        const HRESULT hr = SetHandlerOptions(archive, names.data(), values.data(),
                                             static_cast<std::uint32_t>(names.size()));
        lib->ClearVariant(&values[1]);
        // E_NOINTERFACE means the created object does not offer option setting at all.
        if (hr == sz::E_NOINTERFACE) {
            throw ArchiveError(ArchiveErrorKind::LibraryMissing,
                               "7-Zip's library does not accept archive options.");
        }
        if (hr != sz::S_OK) {
            throw ArchiveError(ArchiveErrorKind::Failed,
                               "7-Zip's library refused the archive options (" +
                                   DescribeHresult(hr) + ").");
        }
    }
};

// Holding the shared library keeps it available for this object's lifetime.
T7zOutArchive::T7zOutArchive() : impl_(std::make_unique<Impl>()) {
    impl_->lib = SevenZipLibrary::Get();
}

T7zOutArchive::~T7zOutArchive() = default;

// The old password is wiped and dropped first, so an empty string means no encryption, and invalid
// UTF-8 throws with no password left set.
void T7zOutArchive::SetPassword(std::string_view password) {
    if (impl_->password) {
        std::fill(impl_->password->begin(), impl_->password->end(), u'\0');
    }
    impl_->password.reset();
    if (password.empty()) {
        return;
    }
    auto utf16 = Utf8ToUtf16(password);
    if (!utf16) {
        throw ArchiveError(ArchiveErrorKind::Failed, "The password is not valid UTF-8.");
    }
    impl_->password = std::move(*utf16);
}

void T7zOutArchive::SetCompressionLevel(unsigned level) {
    // Levels above 9 become 9; 0 is passed through unchanged.
    impl_->level = std::min(level, 9u);
}

void T7zOutArchive::SetThreads(unsigned threads) {
    impl_->threads = threads;
}

std::size_t T7zOutArchive::ItemCount() const {
    return impl_->items.size();
}

// Without a source the folder gets mode 0755 and the current time. With a source, lstat must show
// a real directory (a link to one is refused) whose mode and time are then stored.
void T7zOutArchive::AddFolder(std::string_view archive_path, const std::filesystem::path& source) {
    Item item;
    item.kind = Item::Kind::Folder;
    item.path = archive_path;
    std::uint32_t mode = S_IFDIR | 0755;
    item.mtime = Now();
    if (!source.empty()) {
        struct stat st {};
        if (::lstat(source.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            throw ArchiveError(ArchiveErrorKind::SourceUnreadable,
                               "Cannot pack " + Quoted(source) + ": it is not a folder.");
        }
        mode = st.st_mode;
        item.mtime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    }
    item.attrib = Attributes(true, mode);
    impl_->Add(std::move(item));
}

// Size, mode and time come from lstat now; the contents are read only later, during WriteTo.
void T7zOutArchive::AddFile(std::string_view archive_path, const std::filesystem::path& source) {
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        throw ArchiveError(ArchiveErrorKind::SourceUnreadable,
                           "Cannot pack " + Quoted(source) + ": " + ErrnoText(errno) + ".");
    }
    if (!S_ISREG(st.st_mode)) {
        throw ArchiveError(ArchiveErrorKind::SourceUnreadable,
                           "Cannot pack " + Quoted(source) +
                               ": it is a link or a special file; only files and folders can "
                               "be packed.");
    }
    Item item;
    item.kind = Item::Kind::File;
    item.path = archive_path;
    item.source = source;
    item.size = static_cast<std::uint64_t>(st.st_size);
    item.attrib = Attributes(false, st.st_mode);
    item.mtime = FileTimeFromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    impl_->Add(std::move(item));
}

// The data moves into the item and is stored as a regular 0644 file stamped with the current time.
void T7zOutArchive::AddBytes(std::string_view archive_path, std::string data) {
    Item item;
    item.kind = Item::Kind::Bytes;
    item.path = archive_path;
    item.size = data.size();
    item.bytes = std::move(data);
    item.attrib = Attributes(false, S_IFREG | 0644);
    item.mtime = Now();
    impl_->Add(std::move(item));
}

// Adds the prefix folder first when non-empty, then each child sorted by path so the order does
// not depend on the directory listing. Example: prefix "pkg" with a.txt and b/ adds pkg,
// pkg/a.txt, pkg/b, then b's contents.
void T7zOutArchive::AddTree(const std::filesystem::path& folder, std::string_view archive_prefix) {
    if (!archive_prefix.empty()) {
        AddFolder(archive_prefix, folder);
    }
    std::error_code ec;
    std::vector<std::filesystem::path> children;
    // The error_code form ends the loop on failure so it is reported below as ArchiveError instead
    // of throwing filesystem_error.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        children.push_back(it->path());
    }
    if (ec) {
        throw ArchiveError(ArchiveErrorKind::SourceUnreadable,
                           "Cannot read the folder " + Quoted(folder) + ": " + ec.message() + ".");
    }
    std::sort(children.begin(), children.end());
    for (const auto& child : children) {
        const std::string name = child.filename().string();
        const std::string path =
            archive_prefix.empty() ? name : std::string(archive_prefix) + "/" + name;
        struct stat st {};
        if (::lstat(child.c_str(), &st) != 0) {
            throw ArchiveError(ArchiveErrorKind::SourceUnreadable,
                               "Cannot pack " + Quoted(child) + ": " + ErrnoText(errno) + ".");
        }
        // lstat does not follow links, so a link to a folder goes to AddFile, which refuses it.
        if (S_ISDIR(st.st_mode)) {
            AddTree(child, path);
        } else {
            AddFile(path, child);
        }
    }
}

void T7zOutArchive::WriteTo(const std::filesystem::path& file) {
    const std::filesystem::path folder =
        file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    // A hidden name in the target's folder keeps the final rename on one filesystem. Example:
    // "out.7z" in process 1234, first call, gives ".out.7z.dlntmp-1234-0".
    const std::filesystem::path temp =
        folder / ("." + file.filename().string() + ".dlntmp-" + std::to_string(::getpid()) + "-" +
                  std::to_string(g_temp_counter++));
    // O_EXCL fails on an existing name instead of writing into a file already there.
    int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int err = errno;
        throw ArchiveError(err == ENOSPC ? ArchiveErrorKind::DiskFull
                                         : ArchiveErrorKind::WriteFailed,
                           "Cannot create " + Quoted(file) + ": " + ErrnoText(err) + ".");
    }
    // Closes the descriptor, removes the temporary file and throws, so no partial archive survives
    // an error.
    auto fail = [&](const ArchiveError& error) {
        CloseFd(fd);
        ::unlink(temp.c_str());
        throw error;
    };
    try {
        auto archive = ComPtr<sz::IOutArchive>(static_cast<sz::IOutArchive*>(
            impl_->lib->CreateObject(sz::CLSID_Format7z, sz::IID_IOutArchive)));
        impl_->SetProperties(*archive.Get());
        auto state = std::make_shared<WriteState>(*impl_->lib, impl_->items, impl_->password, file);
        HRESULT hr = sz::S_OK;
        {
            // Scoped so these references are released as soon as UpdateItems returns.
            ComPtr<ArchiveOutStream> stream(new ArchiveOutStream(state, fd));
            ComPtr<UpdateCallback> callback(new UpdateCallback(state));
            hr = archive->UpdateItems(stream.Get(), static_cast<std::uint32_t>(impl_->items.size()),
                                      callback.Get());
        }
        // A recorded error is preferred to the HRESULT because it names the file and the cause.
        if (state->Error()) {
            fail(*state->Error());
        }
        if (hr != sz::S_OK) {
            fail(ArchiveError(ArchiveErrorKind::Failed, "Writing " + Quoted(file) + " failed (" +
                                                            DescribeHresult(hr) + ")."));
        }
    } catch (...) {
        if (fd >= 0) {
            CloseFd(fd);
            ::unlink(temp.c_str());
        }
        throw;
    }
    // The data reaches the disk before the file takes the target's name; errors from close are
    // reported too, and fd is set to -1 first.
    if (::fsync(fd) != 0 || ::close(std::exchange(fd, -1)) != 0) {
        const int err = errno;
        fail(
            ArchiveError(err == ENOSPC ? ArchiveErrorKind::DiskFull : ArchiveErrorKind::WriteFailed,
                         "Cannot write " + Quoted(file) + ": " + ErrnoText(err) + "."));
    }
    // rename replaces an existing target in one step; if it fails the temporary file is removed
    // and the target is left as it was.
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        throw ArchiveError(ArchiveErrorKind::WriteFailed,
                           "Cannot write " + Quoted(file) + ": " + ErrnoText(err) + ".");
    }
}

} // namespace dln::archive
