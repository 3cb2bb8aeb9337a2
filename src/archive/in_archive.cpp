/*
 * Reads 7z archives through the 7-Zip library's COM interfaces. T7zInArchive wraps a file
 * descriptor in FileInStream, opens the archive with OpenCallback answering the password, and
 * lists or extracts its items. ExtractTo first cleans and checks every entry, then hands an
 * ExtractCallback to the library. The callback, each FileOutStream and ExtractTo share one
 * ExtractState, which makes folders, writes each file under a temporary name and renames it when
 * the library reports that item's result. Errors raised inside callbacks are stored in the state
 * and rethrown after Extract returns. An archive that asks for a password while opening, when none
 * is set, stays pending until SetPassword opens it again.
 */
#include "archive/in_archive.h"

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
#include <mutex>
#include <optional>

namespace dln::archive {

namespace {

using sz::HRESULT;

// Paths in messages are shown in single quotes, in path::string's native encoding.
std::string Quoted(const std::filesystem::path& p) {
    return "'" + p.string() + "'";
}

// The archive file, read by the library with its own seeks.
class FileInStream final : public sz::IInStream {
public:
    // Takes ownership of fd; the destructor closes it.
    explicit FileInStream(int fd) : fd_(fd) {}

    // One object serves all three interfaces through the IInStream pointer. Each success adds a
    // reference that the caller must release.
    HRESULT QueryInterface(const sz::GUID& iid, void** out) override {
        if (iid == sz::IID_IUnknown || iid == sz::IID_ISequentialInStream ||
            iid == sz::IID_IInStream) {
            *out = static_cast<sz::IInStream*>(this);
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
        // pread at the stream's own position leaves the descriptor's file offset untouched. A read
        // interrupted by a signal is retried. A short read, or 0 at end of file, is still S_OK
        // with processed set to the count.
        for (;;) {
            const ssize_t n = ::pread(fd_, data, size, static_cast<off_t>(position_));
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return HresultFromErrno(errno);
            }
            position_ += static_cast<std::uint64_t>(n);
            if (processed) {
                *processed = static_cast<std::uint32_t>(n);
            }
            return sz::S_OK;
        }
    }

    HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t* newPosition) override {
        std::int64_t base = 0;
        // origin follows the usual seek convention: 0 counts from the start, 1 from the current
        // position, and 2 from the file size, taken fresh by fstat.
        switch (origin) {
        case 0:
            break;
        case 1:
            base = static_cast<std::int64_t>(position_);
            break;
        case 2: {
            struct stat st {};
            if (::fstat(fd_, &st) != 0) {
                return HresultFromErrno(errno);
            }
            base = st.st_size;
            break;
        }
        default:
            return sz::E_INVALIDARG;
        }
        // Positions before the start are refused. For example, from the end of a 100-byte file,
        // offset -101 fails while -100 lands on 0. Positions past the end are accepted, and a read
        // there returns 0 bytes.
        if (offset < 0 && -offset > base) {
            return HresultFromErrno(EINVAL);
        }
        position_ = static_cast<std::uint64_t>(base + offset);
        if (newPosition) {
            *newPosition = position_;
        }
        return sz::S_OK;
    }

private:
    // Private, so no outside code can delete it or declare one on the stack; it ends through its
    // reference count.
    ~FileInStream() { ::close(fd_); }
    RefCount refs_;
    int fd_;
    std::uint64_t position_ = 0;
};

// Answers the password while the archive is opened (archives with encrypted
// names need it then). Without a password yet it cancels the opening.
class OpenCallback final : public sz::IArchiveOpenCallback, public sz::ICryptoGetTextPassword {
public:
    // Holds references to the library and to Impl's password, not copies, so the callback must not
    // outlive that Impl.
    OpenCallback(const SevenZipLibrary& lib, const std::optional<std::u16string>& password)
        : lib_(lib), password_(password) {}

    HRESULT QueryInterface(const sz::GUID& iid, void** out) override {
        if (iid == sz::IID_IUnknown || iid == sz::IID_IArchiveOpenCallback) {
            *out = static_cast<sz::IArchiveOpenCallback*>(this);
        } else if (iid == sz::IID_ICryptoGetTextPassword) {
            *out = static_cast<sz::ICryptoGetTextPassword*>(this);
        } else {
            *out = nullptr;
            return sz::E_NOINTERFACE;
        }
        AddRef();
        return sz::S_OK;
    }
    DLN_COM_REFCOUNT

    HRESULT SetTotal(const std::uint64_t*, const std::uint64_t*) override { return sz::S_OK; }
    HRESULT SetCompleted(const std::uint64_t*, const std::uint64_t*) override { return sz::S_OK; }

    // The request is recorded even when it fails, so Open can tell that the archive wanted a
    // password. With no password, E_ABORT makes the opening fail, and Open then marks it pending
    // instead of throwing.
    HRESULT CryptoGetTextPassword(sz::BSTR* password) override {
        password_asked_ = true;
        if (!password_) {
            *password = nullptr;
            return sz::E_ABORT;
        }
        *password = lib_.AllocString(*password_);
        return *password ? sz::S_OK : sz::E_OUTOFMEMORY;
    }

    bool PasswordAsked() const { return password_asked_; }

private:
    ~OpenCallback() = default;
    RefCount refs_;
    const SevenZipLibrary& lib_;
    const std::optional<std::u16string>& password_;
    std::atomic<bool> password_asked_{false};
};

// What ExtractTo learns of each item before extraction. The vector is indexed like the library's
// items.
struct ItemInfo {
    std::string path; // cleaned, relative to the target
    bool is_dir = false;
    bool encrypted = false;
    bool executable = false;
    std::optional<std::uint64_t> mtime; // FILETIME ticks
};

// A file being extracted: written under a temporary name in its folder and
// renamed over the final name once the library reports it complete.
struct PendingFile {
    // Descriptor of the containing folder, so the temporary file is unlinked and renamed relative
    // to it without resolving the path again.
    int dir_fd = -1;
    int fd = -1;
    std::string temp_name;
    std::string name;
    std::uint32_t index = 0;
    // Set only after the rename. While it is false, the destructor removes the temporary file, so
    // a failed or abandoned item leaves no partial file behind.
    bool committed = false;

    // fd is already -1 here once End has taken and closed it.
    ~PendingFile() {
        CloseFd(fd);
        if (!committed && dir_fd >= 0 && !temp_name.empty()) {
            ::unlinkat(dir_fd, temp_name.c_str(), 0);
        }
        CloseFd(dir_fd);
    }
};

// What one extraction shares between the reader, the callback and the streams.
class ExtractState {
public:
    // Takes ownership of root_fd, which the destructor closes. has_password tells a missing
    // password apart from any given one, including an empty one.
    ExtractState(const SevenZipLibrary& lib, std::u16string password, bool has_password,
                 std::vector<ItemInfo> items, std::filesystem::path archive,
                 std::filesystem::path folder, int root_fd, ProgressCallback progress)
        : lib_(lib), password_(std::move(password)), has_password_(has_password),
          items_(std::move(items)), archive_(std::move(archive)), folder_(std::move(folder)),
          root_fd_(root_fd), progress_(std::move(progress)) {}

    // Drops the pending file first, which removes an uncommitted temporary through its folder
    // descriptor. It then closes the descriptors and wipes the password copy before its memory is
    // freed.
    ~ExtractState() {
        current_.reset();
        CloseFd(cached_dir_fd_);
        CloseFd(root_fd_);
        std::fill(password_.begin(), password_.end(), u'\0');
    }

    const SevenZipLibrary& Lib() const { return lib_; }
    bool Stopped() const { return stop_; }

    // Keeps the first error only. stop_ is set every time, so writes and progress calls abort from
    // then on.
    void Fail(ArchiveError error) {
        std::lock_guard lock(mutex_);
        if (!error_) {
            error_ = std::move(error);
        }
        stop_ = true;
    }
    const std::optional<ArchiveError>& Error() const { return error_; }
    std::exception_ptr UserError() const { return user_error_; }

    // The caller's callback runs under its own mutex, so it never runs twice at once. An exception
    // from it is kept in user_error_, which ExtractTo rethrows, and the extraction is aborted.
    HRESULT Progress(ProgressKind kind, std::uint64_t value) {
        if (stop_) {
            return sz::E_ABORT;
        }
        if (!progress_) {
            return sz::S_OK;
        }
        std::lock_guard lock(progress_mutex_);
        try {
            progress_(kind, value);
        } catch (...) {
            user_error_ = std::current_exception();
            stop_ = true;
            return sz::E_ABORT;
        }
        return sz::S_OK;
    }

    // Without a password, the request fails the whole extraction with WrongPassword. A null string
    // from AllocString is reported as out of memory.
    HRESULT Password(sz::BSTR* out) {
        if (!has_password_) {
            *out = nullptr;
            Fail(ArchiveError(ArchiveErrorKind::WrongPassword,
                              "The archive " + Quoted(archive_) +
                                  " is encrypted and no password was given."));
            return sz::E_ABORT;
        }
        *out = lib_.AllocString(password_);
        return *out ? sz::S_OK : sz::E_OUTOFMEMORY;
    }

    // Begins item index: folders are made at once, files get a pending file.
    std::shared_ptr<PendingFile> Begin(std::uint32_t index) {
        // Resetting current_ first drops a previous file whose result never came, removing its
        // temporary, before a new one starts.
        std::lock_guard lock(mutex_);
        current_.reset();
        current_index_ = index;
        // index comes from the library. items_ holds one entry per item in index order, so larger
        // values match nothing.
        if (index >= items_.size()) {
            throw ArchiveError(ArchiveErrorKind::Failed,
                               "7-Zip's library asked for an entry that does not exist.");
        }
        const ItemInfo& item = items_[index];
        // A folder is made with its parents and its descriptor closed at once. Returning null
        // gives the library no output stream for it.
        if (item.is_dir) {
            int fd = OpenFolder(item.path);
            CloseFd(fd);
            return nullptr;
        }
        auto pending = std::make_shared<PendingFile>();
        // Splits "a/b/c.txt" into folder "a/b" and name "c.txt"; a path with no slash goes
        // directly into the target.
        const auto slash = item.path.rfind('/');
        pending->name = slash == std::string::npos ? item.path : item.path.substr(slash + 1);
        pending->index = index;
        pending->dir_fd = OpenFolder(slash == std::string::npos ? "" : item.path.substr(0, slash));
        // The umask still applies; with umask 022, 0777 becomes 0755. executable comes from any
        // execute bit of the stored mode.
        const mode_t mode = item.executable ? 0777 : 0666;
        // O_EXCL with O_NOFOLLOW never reuses or follows an existing name. On a clash the counter
        // moves on, and after 102 clashing names it gives up. Any other error is reported at once.
        for (int attempt = 0;; ++attempt) {
            pending->temp_name =
                ".dlnpart-" + std::to_string(::getpid()) + "-" + std::to_string(temp_counter_++);
            pending->fd = ::openat(pending->dir_fd, pending->temp_name.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
            if (pending->fd >= 0) {
                break;
            }
            const int err = errno;
            if (err != EEXIST || attempt > 100) {
                // Cleared so the PendingFile destructor does not unlink a name this call did not
                // create.
                pending->temp_name.clear();
                throw WriteError(err, item.path);
            }
        }
        // Both current_ and the FileOutStream hold the file, so Discard or the next Begin can drop
        // it here while the stream still lives.
        current_ = pending;
        return pending;
    }

    // Ends the current item with the library's result.
    void End(std::int32_t result) {
        std::lock_guard lock(mutex_);
        // Moved out of current_ so the file is closed, or removed, when this call ends, whatever
        // the result.
        auto pending = std::move(current_);
        // A result may come without GetStream (items of a block that failed to
        // decode): it then belongs to no item we know.
        const std::uint32_t index = std::exchange(current_index_, kNoItem);
        // With no matching item, a failure is still reported. The message names no entry, and a
        // data error counts as a possible wrong password if any item is encrypted.
        if (index >= items_.size()) {
            if (result != sz::kOpOK) {
                ItemInfo unknown;
                unknown.encrypted = std::any_of(items_.begin(), items_.end(),
                                                [](const ItemInfo& i) { return i.encrypted; });
                throw ResultError(result, unknown);
            }
            return;
        }
        const ItemInfo& item = items_[index];
        // A failed item throws before the rename, so pending's destructor removes its partial
        // temporary file.
        if (result != sz::kOpOK) {
            throw ResultError(result, item);
        }
        // Null for folders, which Begin already made.
        if (!pending) {
            return;
        }
        // Sets only the modification time; UTIME_OMIT leaves the access time alone. A time that
        // UnixFromFileTime cannot convert, or a failing futimens, leaves the time of writing.
        if (item.mtime) {
            std::int64_t seconds = 0, nanoseconds = 0;
            if (UnixFromFileTime(*item.mtime, seconds, nanoseconds)) {
                const timespec times[2] = {
                    {0, UTIME_OMIT},
                    {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
                ::futimens(pending->fd, times);
            }
        }
        // Taken out so the destructor does not close it a second time.
        const int fd = std::exchange(pending->fd, -1);
        // Starts writing the file out now, while the rest decodes: an installer
        // that keeps it (a second name, not a copy) then finds it on disk when
        // it syncs. A hint only: its failure changes nothing.
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        // close can report a delayed write error, so it is checked before the file gets its final
        // name.
        if (::close(fd) != 0) {
            throw WriteError(errno, item.path);
        }
        // A rename within the same folder replaces an existing file of that name in one step. A
        // folder in the way fails with one of the errors tested below.
        if (::renameat(pending->dir_fd, pending->temp_name.c_str(), pending->dir_fd,
                       pending->name.c_str()) != 0) {
            const int err = errno;
            if (err == EISDIR || err == ENOTEMPTY || err == EEXIST) {
                throw ArchiveError(ArchiveErrorKind::WriteFailed,
                                   "Cannot extract '" + item.path + "' into " + Quoted(folder_) +
                                       ": a folder of that name is in the way.");
            }
            throw WriteError(err, item.path);
        }
        pending->committed = true;
    }

    // Writes to the current file (from the library's worker threads).
    HRESULT Write(PendingFile& file, const void* data, std::uint32_t size) {
        // After any failure, further data is refused so the library stops early.
        if (stop_) {
            return sz::E_ABORT;
        }
        // fd is -1 once End has closed the file, so later data for it is an error.
        if (file.fd < 0) {
            return sz::E_FAIL;
        }
        // file.index is in range, since Begin checked it before creating the file.
        if (const int err = WriteAll(file.fd, data, size); err != 0) {
            Fail(WriteError(err, items_[file.index].path));
            return HresultFromErrno(err);
        }
        return sz::S_OK;
    }

    // Drops a file left unfinished by a stopped extraction.
    void Discard() {
        std::lock_guard lock(mutex_);
        current_.reset();
    }

private:
    // ENOSPC and EDQUOT both read as a full disk; other errors carry the system's text.
    ArchiveError WriteError(int err, const std::string& path) const {
        if (err == ENOSPC || err == EDQUOT) {
            return ArchiveError(ArchiveErrorKind::DiskFull, "The disk is full: cannot write '" +
                                                                path + "' into " + Quoted(folder_) +
                                                                ".");
        }
        return ArchiveError(ArchiveErrorKind::WriteFailed, "Cannot write '" + path + "' into " +
                                                               Quoted(folder_) + ": " +
                                                               ErrnoText(err) + ".");
    }

    // Maps a library operation result to an error kind. where names the entry when its path is
    // known.
    ArchiveError ResultError(std::int32_t result, const ItemInfo& item) const {
        const std::string where = item.path.empty() ? "" : " (entry '" + item.path + "')";
        switch (result) {
        case sz::kOpWrongPassword:
            return ArchiveError(ArchiveErrorKind::WrongPassword,
                                "The password of " + Quoted(archive_) + " is wrong" + where + ".");
        case sz::kOpDataError:
        case sz::kOpCRCError:
            // For an encrypted item, a data or CRC error is reported as a possible wrong password,
            // with damage named as the other cause.
            if (item.encrypted) {
                return ArchiveError(ArchiveErrorKind::WrongPassword,
                                    "The password of " + Quoted(archive_) +
                                        " is wrong, or the archive is damaged" + where + ".");
            }
            return ArchiveError(ArchiveErrorKind::Damaged,
                                "The archive " + Quoted(archive_) + " is damaged: " +
                                    (result == sz::kOpCRCError ? "CRC error" : "data error") +
                                    where + ".");
        case sz::kOpUnsupportedMethod:
            return ArchiveError(ArchiveErrorKind::Failed,
                                "The archive " + Quoted(archive_) +
                                    " uses a compression or encryption method that 7-Zip's "
                                    "library does not support" +
                                    where + ".");
        case sz::kOpUnexpectedEnd:
        case sz::kOpUnavailable:
            return ArchiveError(ArchiveErrorKind::Damaged, "The archive " + Quoted(archive_) +
                                                               " is damaged: it ends too early" +
                                                               where + ".");
        default:
            return ArchiveError(ArchiveErrorKind::Damaged,
                                "The archive " + Quoted(archive_) + " is damaged (error " +
                                    std::to_string(result) + ")" + where + ".");
        }
    }

    // A new descriptor of the folder rel (relative to the target), made with
    // every missing parent. Links are never followed below the target.
    int OpenFolder(const std::string& rel) {
        // Files in the same folder as the last one reuse the cached descriptor with only a dup, no
        // walk. The caller owns the returned descriptor and must close it.
        if (rel == cached_dir_ && cached_dir_fd_ >= 0) {
            return Dup(cached_dir_fd_, rel);
        }
        // Walks from the target one component at a time, so "a/b" opens "a" and then "b" below it.
        // An empty rel returns a copy of the target itself.
        int fd = Dup(root_fd_, rel);
        std::size_t start = 0;
        while (start < rel.size()) {
            std::size_t end = rel.find('/', start);
            if (end == std::string::npos) {
                end = rel.size();
            }
            const std::string component = rel.substr(start, end - start);
            int next =
                ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0 && errno == ENOENT) {
                // EEXIST is accepted because the folder may appear between the failed open and
                // mkdirat; the open is then tried again.
                if (::mkdirat(fd, component.c_str(), 0777) != 0 && errno != EEXIST) {
                    const int err = errno;
                    ::close(fd);
                    throw WriteError(err, rel.substr(0, end));
                }
                next = ::openat(fd, component.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            }
            if (next < 0) {
                const int err = errno;
                ::close(fd);
                if (err == ENOTDIR || err == ELOOP) {
                    throw ArchiveError(ArchiveErrorKind::WriteFailed,
                                       "Cannot create the folder '" + rel.substr(0, end) + "' in " +
                                           Quoted(folder_) +
                                           ": a file or link of that name is in the way.");
                }
                throw WriteError(err, rel.substr(0, end));
            }
            ::close(fd);
            fd = next;
            start = end + 1;
        }
        // Keeps a separate copy of the result in the cache, so the caller can close its own.
        CloseFd(cached_dir_fd_);
        cached_dir_fd_ = ::dup(fd);
        cached_dir_ = rel;
        return fd;
    }

    // F_DUPFD_CLOEXEC gives the copy close-on-exec, like the other descriptors opened here.
    int Dup(int fd, const std::string& rel) const {
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            throw WriteError(errno, rel);
        }
        return copy;
    }

    const SevenZipLibrary& lib_;
    std::u16string password_;
    bool has_password_;
    std::vector<ItemInfo> items_;
    std::filesystem::path archive_;
    std::filesystem::path folder_;
    int root_fd_;
    ProgressCallback progress_;

    // mutex_ guards Begin, End, Discard and the first-error slot. stop_ is atomic because Write,
    // Stopped and Progress read it without that lock.
    std::mutex mutex_;
    std::optional<ArchiveError> error_;
    std::atomic<bool> stop_{false};
    // A separate lock, so progress calls never wait on mutex_.
    std::mutex progress_mutex_;
    std::exception_ptr user_error_;
    // The file between Begin and End; null for a folder or when no item is open.
    std::shared_ptr<PendingFile> current_;
    static constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;
    // kNoItem means no GetStream has come since the last End.
    std::uint32_t current_index_ = kNoItem;
    std::string cached_dir_;
    int cached_dir_fd_ = -1;
    // Only grows, so temporary names differ within one extraction; the process id keeps them apart
    // from other processes.
    std::uint64_t temp_counter_ = 0;
};

// The output stream that receives one file's data. It forwards each block to ExtractState::Write
// and keeps both the state and the file alive while the library holds it.
class FileOutStream final : public sz::ISequentialOutStream {
public:
    FileOutStream(std::shared_ptr<ExtractState> state, std::shared_ptr<PendingFile> file)
        : state_(std::move(state)), file_(std::move(file)) {}

    HRESULT QueryInterface(const sz::GUID& iid, void** out) override {
        if (iid == sz::IID_IUnknown || iid == sz::IID_ISequentialOutStream) {
            *out = static_cast<sz::ISequentialOutStream*>(this);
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
        // Each call either writes all the bytes or reports none: processed is set to size only on
        // success.
        const HRESULT hr = state_->Write(*file_, data, size);
        if (hr == sz::S_OK && processed) {
            *processed = size;
        }
        return hr;
    }

private:
    ~FileOutStream() = default;
    RefCount refs_;
    std::shared_ptr<ExtractState> state_;
    std::shared_ptr<PendingFile> file_;
};

// The callback given to Extract. It turns the library's per-item calls into ExtractState's Begin
// and End, and answers password and progress requests.
class ExtractCallback final : public sz::IArchiveExtractCallback,
                              public sz::ICryptoGetTextPassword {
public:
    explicit ExtractCallback(std::shared_ptr<ExtractState> state) : state_(std::move(state)) {}

    HRESULT QueryInterface(const sz::GUID& iid, void** out) override {
        if (iid == sz::IID_IUnknown || iid == sz::IID_IProgress ||
            iid == sz::IID_IArchiveExtractCallback) {
            *out = static_cast<sz::IArchiveExtractCallback*>(this);
        } else if (iid == sz::IID_ICryptoGetTextPassword) {
            *out = static_cast<sz::ICryptoGetTextPassword*>(this);
        } else {
            *out = nullptr;
            return sz::E_NOINTERFACE;
        }
        AddRef();
        return sz::S_OK;
    }
    DLN_COM_REFCOUNT

    HRESULT SetTotal(std::uint64_t total) override {
        return state_->Progress(ProgressKind::Total, total);
    }
    HRESULT SetCompleted(const std::uint64_t* completed) override {
        return completed ? state_->Progress(ProgressKind::Position, *completed) : sz::S_OK;
    }

    HRESULT GetStream(std::uint32_t index, sz::ISequentialOutStream** outStream,
                      std::int32_t askMode) override {
        *outStream = nullptr;
        // Only items asked for extraction get a stream; other modes get null and S_OK.
        if (askMode != sz::kAskExtract) {
            return sz::S_OK;
        }
        if (state_->Stopped()) {
            return sz::E_ABORT;
        }
        // Begin may throw, and Guard then records the error and returns E_ABORT. A null from
        // Begin, for a folder, leaves outStream null.
        return Guard([&] {
            if (auto file = state_->Begin(index)) {
                *outStream = new FileOutStream(state_, std::move(file));
            }
        });
    }

    HRESULT PrepareOperation(std::int32_t) override { return sz::S_OK; }

    HRESULT SetOperationResult(std::int32_t result) override {
        // End throws for a failed item or a failed close or rename; Guard turns that into E_ABORT
        // so the library stops.
        return Guard([&] { state_->End(result); });
    }

    HRESULT CryptoGetTextPassword(sz::BSTR* password) override {
        return state_->Password(password);
    }

private:
    ~ExtractCallback() = default;

    // No exception may cross into the library.
    template <class F> HRESULT Guard(F&& body) {
        // Errors are kept in state_, and the first one recorded is what ExtractTo throws.
        try {
            body();
            return sz::S_OK;
        } catch (const ArchiveError& e) {
            state_->Fail(e);
        } catch (const std::bad_alloc&) {
            state_->Fail(ArchiveError(ArchiveErrorKind::Failed, "Out of memory while extracting."));
        } catch (const std::exception& e) {
            state_->Fail(ArchiveError(ArchiveErrorKind::Failed, e.what()));
        }
        return sz::E_ABORT;
    }

    RefCount refs_;
    std::shared_ptr<ExtractState> state_;
};

// Accepts 32- and 64-bit unsigned values; a 64-bit value is cut to its low 32 bits. Any other
// type, including an empty value, gives nullopt.
std::optional<std::uint32_t> UInt32Prop(const sz::PROPVARIANT& v) {
    switch (v.vt) {
    case sz::VT_UI4:
        return v.ulVal;
    case sz::VT_UI8:
        return static_cast<std::uint32_t>(v.uhVal);
    default:
        return std::nullopt;
    }
}

// True only for a VT_BOOL holding a nonzero value, so a missing property reads as false.
bool BoolProp(const sz::PROPVARIANT& v) {
    return v.vt == sz::VT_BOOL && v.boolVal != 0;
}

} // namespace

struct T7zInArchive::Impl {
    std::shared_ptr<SevenZipLibrary> lib;
    ComPtr<sz::IInArchive> archive;
    ComPtr<sz::IInStream> stream;
    std::filesystem::path file;
    std::optional<std::u16string> password;
    ProgressCallback progress;
    // True while archive->Open has succeeded and a Close is still owed.
    bool opened = false;
    bool open_pending = false; // waits for the password

    // Closes before the references are dropped, then wipes the stored password.
    ~Impl() {
        if (opened) {
            archive->Close();
        }
        archive.Reset();
        stream.Reset();
        if (password) {
            std::fill(password->begin(), password->end(), u'\0');
        }
    }

    // A failure to read the flags, or a value of another type, counts as no flags.
    std::uint32_t ErrorFlags() {
        PropVariant flags(*lib);
        if (archive->GetArchiveProperty(sz::kpidErrorFlags, &flags) != sz::S_OK) {
            return 0;
        }
        return UInt32Prop(*flags).value_or(0);
    }

    void Open() {
        // A fresh callback for each attempt, so PasswordAsked reflects this attempt only.
        ComPtr<OpenCallback> callback(new OpenCallback(*lib, password));
        const std::uint64_t max_check_start = 0;
        // The handler reads from the stream's current position, which an
        // earlier attempt has moved.
        stream->Seek(0, 0, nullptr);
        const HRESULT hr = archive->Open(stream.Get(), &max_check_start, callback.Get());
        if (hr == sz::S_OK) {
            opened = true;
            open_pending = false;
            return;
        }
        const std::uint32_t flags = ErrorFlags();
        archive->Close();
        // With no password set and one requested, the file is not rejected but left pending.
        // EnsureOpen then reports it, or SetPassword tries Open again.
        if (!password && callback->PasswordAsked()) {
            open_pending = true;
            return;
        }
        const std::string name = Quoted(file);
        // Checks go from most to least specific: not an archive, truncated, a password problem,
        // other header damage, and finally the raw result.
        if (flags & sz::kErrorFlagIsNotArc) {
            throw ArchiveError(ArchiveErrorKind::NotArchive, name + " is not a 7z archive.");
        }
        if (flags & sz::kErrorFlagUnexpectedEnd) {
            throw ArchiveError(ArchiveErrorKind::Damaged,
                               name + " is damaged: it ends too early (an incomplete download "
                                      "or copy?).");
        }
        if (callback->PasswordAsked()) {
            // With a password given and no error flags, the failure is put down to the password
            // alone.
            if (flags == 0) {
                throw ArchiveError(ArchiveErrorKind::WrongPassword,
                                   "The password of " + name + " is wrong.");
            }
            throw ArchiveError(ArchiveErrorKind::WrongPassword,
                               "The password of " + name +
                                   " is wrong, or the archive's headers are damaged.");
        }
        if (flags != 0) {
            throw ArchiveError(ArchiveErrorKind::Damaged,
                               name + " is damaged: its headers cannot be read.");
        }
        // An S_FALSE with no flags is reported as not a 7z archive.
        if (hr == sz::S_FALSE) {
            throw ArchiveError(ArchiveErrorKind::NotArchive, name + " is not a 7z archive.");
        }
        if ((static_cast<std::uint32_t>(hr) & 0xFFFF0000u) == 0x88000000u) {
            throw ArchiveError(ArchiveErrorKind::CannotOpen,
                               "Cannot read " + name + ": " + DescribeHresult(hr) + ".");
        }
        throw ArchiveError(ArchiveErrorKind::Failed,
                           "Cannot open " + name + " (" + DescribeHresult(hr) + ").");
    }

    // The archive is opened on first use. While the opening waits for a password, every call
    // throws WrongPassword until SetPassword succeeds.
    void EnsureOpen() {
        if (!stream) {
            throw ArchiveError(ArchiveErrorKind::CannotOpen, "No archive file was opened.");
        }
        if (!opened && !open_pending) {
            Open();
        }
        if (open_pending) {
            throw ArchiveError(ArchiveErrorKind::WrongPassword,
                               "The archive " + Quoted(file) +
                                   " is encrypted and no password was given.");
        }
    }

    std::uint32_t Count() {
        std::uint32_t n = 0;
        if (archive->GetNumberOfItems(&n) != sz::S_OK) {
            throw ArchiveError(ArchiveErrorKind::Damaged, Quoted(file) + " cannot be listed.");
        }
        return n;
    }

    // A missing path, or one of another type, gives an empty string. CleanEntryPath refuses it,
    // and DisplayPath shows it as empty.
    std::u16string PathOf(std::uint32_t index) {
        PropVariant value(*lib);
        if (archive->GetProperty(index, sz::kpidPath, &value) != sz::S_OK ||
            value->vt != sz::VT_BSTR) {
            return {};
        }
        return BstrToUtf16(value->bstrVal);
    }

    // When the read fails, convert gets a zeroed PROPVARIANT, whose type is VT_EMPTY, so each
    // converter's fallback applies.
    template <class T>
    T Prop(std::uint32_t index, sz::PROPID id, T (*convert)(const sz::PROPVARIANT&)) {
        PropVariant value(*lib);
        if (archive->GetProperty(index, id, &value) != sz::S_OK) {
            return convert(sz::PROPVARIANT{});
        }
        return convert(*value);
    }
};

// The shared library object is held in impl_, and ~Impl resets the archive before that member is
// released.
T7zInArchive::T7zInArchive(const sz::GUID& format) : impl_(std::make_unique<Impl>()) {
    impl_->lib = SevenZipLibrary::Get();
    impl_->archive = ComPtr<sz::IInArchive>(
        static_cast<sz::IInArchive*>(impl_->lib->CreateObject(format, sz::IID_IInArchive)));
    // One decoding thread. The library's default, a thread per processor,
    // made extraction twice as slow on two processors (our 200 MB bench
    // package: 0.89 s against 0.52 s; a compressible one: no gain either),
    // as it does for the 7z command (-mmt). A hint only: a handler that takes
    // no options decodes as it will.
    const wchar_t* const names[] = {L"mt"};
    sz::PROPVARIANT values[1]{};
    values[0].vt = sz::VT_UI4;
    values[0].ulVal = 1;
    static_cast<void>(SetHandlerOptions(*impl_->archive.Get(), names, values, 1));
}

T7zInArchive::~T7zInArchive() = default;

void T7zInArchive::OpenFile(const std::filesystem::path& file) {
    // Reopening closes the previous archive and drops its stream first; the password stays set.
    if (impl_->opened) {
        impl_->archive->Close();
        impl_->opened = false;
    }
    impl_->open_pending = false;
    impl_->stream.Reset();
    impl_->file = file;
    // The descriptor belongs to FileInStream from here on; it is closed directly only if the check
    // below fails.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throw ArchiveError(ArchiveErrorKind::CannotOpen,
                           "Cannot open " + Quoted(file) + ": " + ErrnoText(errno) + ".");
    }
    struct stat st {};
    // Only regular files are accepted, so folders, pipes and devices are refused before the
    // library sees them.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ArchiveError(ArchiveErrorKind::CannotOpen,
                           "Cannot open " + Quoted(file) + ": it is not a file.");
    }
    impl_->stream = ComPtr<sz::IInStream>(new FileInStream(fd));
    // May leave the archive pending for a password instead of throwing.
    impl_->Open();
}

void T7zInArchive::SetPassword(std::string_view password) {
    auto utf16 = Utf8ToUtf16(password);
    if (!utf16) {
        throw ArchiveError(ArchiveErrorKind::WrongPassword, "The password is not valid UTF-8.");
    }
    // The previous password is wiped before it is replaced. If the archive was waiting for one,
    // Open runs again now and may throw.
    if (impl_->password) {
        std::fill(impl_->password->begin(), impl_->password->end(), u'\0');
    }
    impl_->password = std::move(*utf16);
    if (impl_->open_pending) {
        impl_->Open();
    }
}

void T7zInArchive::SetProgressCallback(ProgressCallback callback) {
    impl_->progress = std::move(callback);
}

// Lists entries without cleaning their paths. DisplayPath keeps unsafe names visible, so a listing
// can show what ExtractTo would refuse.
std::vector<ArchiveEntry> T7zInArchive::Entries() {
    impl_->EnsureOpen();
    std::vector<ArchiveEntry> entries;
    const std::uint32_t n = impl_->Count();
    entries.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        ArchiveEntry entry;
        entry.path = DisplayPath(impl_->PathOf(i));
        entry.is_dir = impl_->Prop<bool>(i, sz::kpidIsDir, BoolProp);
        entry.encrypted = impl_->Prop<bool>(i, sz::kpidEncrypted, BoolProp);
        // Size reads 0 when it is missing or of another type.
        entry.size = impl_->Prop<std::uint64_t>(i, sz::kpidSize, [](const sz::PROPVARIANT& v) {
            return v.vt == sz::VT_UI8   ? v.uhVal
                   : v.vt == sz::VT_UI4 ? std::uint64_t{v.ulVal}
                                        : std::uint64_t{0};
        });
        entries.push_back(std::move(entry));
    }
    return entries;
}

void T7zInArchive::ExtractTo(const std::filesystem::path& folder) {
    impl_->EnsureOpen();
    const std::uint32_t n = impl_->Count();

    // Every entry is checked before the first byte is written.
    std::vector<ItemInfo> items;
    items.reserve(n);
    // A throw from CleanEntryPath or CheckEntryKind ends the call here, before the target folder
    // is even created.
    for (std::uint32_t i = 0; i < n; ++i) {
        ItemInfo item;
        item.path = CleanEntryPath(impl_->PathOf(i));
        EntryKind kind;
        kind.is_dir = impl_->Prop<bool>(i, sz::kpidIsDir, BoolProp);
        kind.is_anti = impl_->Prop<bool>(i, sz::kpidIsAnti, BoolProp);
        kind.attrib = impl_->Prop<std::optional<std::uint32_t>>(i, sz::kpidAttrib, UInt32Prop);
        kind.posix_mode =
            impl_->Prop<std::optional<std::uint32_t>>(i, sz::kpidPosixAttrib, UInt32Prop);
        CheckEntryKind(item.path, kind);
        item.is_dir = kind.is_dir;
        item.encrypted = impl_->Prop<bool>(i, sz::kpidEncrypted, BoolProp);
        // The POSIX property comes first. Otherwise the mode comes from the high half of the
        // attributes when their Unix flag is set. A stored mode of 0100755 has execute bits, so
        // the file is created with 0777 before the umask; 0100644 gives 0666.
        std::uint32_t mode = kind.posix_mode.value_or(0);
        if (!kind.posix_mode && kind.attrib && (*kind.attrib & sz::kAttribUnixExtension)) {
            mode = *kind.attrib >> 16;
        }
        item.executable = (mode & 0111) != 0;
        item.mtime = impl_->Prop<std::optional<std::uint64_t>>(
            i, sz::kpidMTime, [](const sz::PROPVARIANT& v) -> std::optional<std::uint64_t> {
                if (v.vt != sz::VT_FILETIME) {
                    return std::nullopt;
                }
                // The FILETIME halves are joined into one 64-bit count, which End converts to Unix
                // time.
                return (std::uint64_t{v.filetime.high} << 32) | v.filetime.low;
            });
        items.push_back(std::move(item));
    }

    std::error_code ec;
    // An error here is kept in ec. The open below decides whether to go on, and its message uses
    // ec's code when ec is set.
    std::filesystem::create_directories(folder, ec);
    const int root_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_fd < 0) {
        const int err = errno;
        throw ArchiveError(err == ENOSPC ? ArchiveErrorKind::DiskFull
                                         : ArchiveErrorKind::WriteFailed,
                           "Cannot create the folder " + Quoted(folder) + ": " +
                               ErrnoText(ec ? ec.value() : err) + ".");
    }

    // The state takes root_fd and a copy of the password, which it wipes when destroyed.
    auto state = std::make_shared<ExtractState>(
        *impl_->lib, impl_->password.value_or(std::u16string{}), impl_->password.has_value(),
        std::move(items), impl_->file, folder, root_fd, impl_->progress);
    HRESULT hr = sz::S_OK;
    {
        // The scope releases this reference once Extract returns. Any FileOutStream the library
        // still holds keeps the state alive through its shared pointer.
        ComPtr<ExtractCallback> callback(new ExtractCallback(state));
        // Null indices with this count ask the library for all items; the third argument 0 asks
        // for extraction rather than testing.
        hr = impl_->archive->Extract(nullptr, 0xFFFFFFFFu, 0, callback.Get());
    }
    // Removes a file left open when the library stopped between GetStream and its result.
    state->Discard();
    // An exception from the progress callback comes first and is rethrown as it is. Next comes the
    // first recorded error, then a failing result with no recorded cause.
    if (auto user_error = state->UserError()) {
        std::rethrow_exception(user_error);
    }
    if (state->Error()) {
        throw *state->Error();
    }
    if (hr != sz::S_OK) {
        throw ArchiveError(ArchiveErrorKind::Failed, "Extracting " + Quoted(impl_->file) +
                                                         " failed (" + DescribeHresult(hr) + ").");
    }
}

void ExtractWithBuiltInPassword(const std::filesystem::path& archive,
                                const std::filesystem::path& folder, PasswordSetting setting,
                                ProgressCallback progress) {
    T7zInArchive reader;
    // The archive is opened before the password is set. An archive that asks for a password while
    // opening stays pending, and SetPassword then completes the opening.
    reader.OpenFile(archive);
    reader.SetPassword(BuiltInPassword(setting));
    reader.SetProgressCallback(std::move(progress));
    reader.ExtractTo(folder);
}

} // namespace dln::archive
