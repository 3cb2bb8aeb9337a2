#pragma once
// Reading 7z archives through 7-Zip's library: open a file, set the password,
// follow the progress, extract everything into a folder with the stored paths.
//
// Extraction is safe by construction: before anything is written every entry is
// checked (no absolute path, no "..", no drive letter, no link, device or pipe);
// files are written through handles opened below the target folder without
// following links, first under a temporary name and renamed into place when
// complete, so a damaged item leaves no partial file and an existing file is
// replaced (never written through). Files get ordinary permissions (umask
// applies; the execute bits are kept when the archive stores them).

#include "archive/passwords.h"
#include "archive/sevenzip_abi.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dln::archive {

enum class ProgressKind { Total, Position };

// Extraction progress: first the total of bytes to unpack, then positions up to it.
// Called from 7-Zip's worker threads as well as from the caller's thread, but
// never twice at the same time: do not touch widgets in it, marshal the values
// to the window's thread (for example QMetaObject::invokeMethod, queued).
// An exception thrown from it cancels the extraction and reaches the caller of
// ExtractTo unchanged.
using ProgressCallback = std::function<void(ProgressKind kind, std::uint64_t value)>;

struct ArchiveEntry {
    std::string path; // as stored, for display
    bool is_dir = false;
    std::uint64_t size = 0;
    bool encrypted = false;
};

class T7zInArchive {
public:
    // Loads 7-Zip's library and creates a reader for the format (7z by default).
    // Throws ArchiveError.
    explicit T7zInArchive(const sz::GUID& format = sz::CLSID_Format7z);
    ~T7zInArchive();
    T7zInArchive(const T7zInArchive&) = delete;
    T7zInArchive& operator=(const T7zInArchive&) = delete;

    // Opens the archive. An archive whose names are encrypted can be read only
    // once the password is known: its checks then happen in SetPassword.
    void OpenFile(const std::filesystem::path& file);
    // UTF-8; it reaches the library as UTF-16.
    void SetPassword(std::string_view password);
    void SetProgressCallback(ProgressCallback callback);
    // Extracts every entry into folder (created when missing); existing files
    // are replaced. Throws ArchiveError; see the class comment for what is refused.
    void ExtractTo(const std::filesystem::path& folder);

    // The entries as stored (opens the archive if that is still pending).
    std::vector<ArchiveEntry> Entries();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The installer's and the updater's sequence: open the archive, set the
// built-in password of the setting, set the progress callback, extract
// everything into folder. Throws ArchiveError.
void ExtractWithBuiltInPassword(const std::filesystem::path& archive,
                                const std::filesystem::path& folder, PasswordSetting setting,
                                ProgressCallback progress = {});

} // namespace dln::archive
