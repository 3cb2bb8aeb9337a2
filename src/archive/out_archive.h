#pragma once
// Writing 7z archives through 7-Zip's library: AES-256 with encrypted names
// when a password is set, LZMA2. The password travels only through the
// library's interface, never through a command line. The archive is written
// under a temporary name beside the target and renamed into place when
// complete, so a failure leaves no partial archive.

#include "archive/sevenzip_abi.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace dln::archive {

class T7zOutArchive {
public:
    // Loads 7-Zip's library and creates a 7z writer. Throws ArchiveError.
    T7zOutArchive();
    ~T7zOutArchive();
    T7zOutArchive(const T7zOutArchive&) = delete;
    T7zOutArchive& operator=(const T7zOutArchive&) = delete;

    // UTF-8. Empty: the archive is not encrypted.
    void SetPassword(std::string_view password);
    void SetCompressionLevel(unsigned level); // 0..9, 5 by default
    void SetThreads(unsigned threads);        // 0: one per processor

    // Archive paths use '/', relative, without "." or ".." (ArchiveError otherwise).
    void AddFolder(std::string_view archive_path, const std::filesystem::path& source = {});
    void AddFile(std::string_view archive_path, const std::filesystem::path& source);
    void AddBytes(std::string_view archive_path, std::string data);
    // Everything below folder (sorted by name), under archive_prefix (empty:
    // at the root; otherwise the prefix itself is added as a folder first).
    // Only plain files and folders may be in it: links and special files are
    // refused with ArchiveError(SourceUnreadable).
    void AddTree(const std::filesystem::path& folder, std::string_view archive_prefix);

    std::size_t ItemCount() const;

    void WriteTo(const std::filesystem::path& file);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace dln::archive
