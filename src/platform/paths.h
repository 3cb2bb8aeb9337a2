#pragma once
// Paths that come from scripts, requests, INI values or the registry are
// written for Windows: '\' separators and a case-insensitive file system.

#include <memory>
#include <string>
#include <string_view>

namespace dln::platform {

// '\' becomes '/'; runs of separators collapse to one (a leading "//" too).
std::string normalize_path(std::string_view path);

// Normalises, then matches each component that does not exist under its exact
// name against the folder's entries without regard to case (ASCII and UTF-8
// simple case folding). Components that match nothing are kept as written, so
// the result may name a file still to be created. A trailing '/' is kept.
std::string resolve_path(std::string_view path);

// Within one operation, looking up many new files in one folder would read
// the folder once per file. While a FolderListings object lives, this thread
// reads each folder once and keeps its entries; the operation's own writers
// tell it what they create and remove (note_path_created/removed), and a
// folder whose modification time or identity changed is read again.
class FolderListings {
public:
    FolderListings();
    ~FolderListings();
    FolderListings(const FolderListings&) = delete;
    FolderListings& operator=(const FolderListings&) = delete;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    Impl* previous_ = nullptr; // the listings this one stands in for while it lives
};

// path (a file or a folder, with any parents made with it) now exists.
void note_path_created(std::string_view path);
// path (a file, or a folder with all below it) is gone.
void note_path_removed(std::string_view path);
// Anything may have changed (a program the operation started has run).
void forget_folder_listings();

// Appends '/' unless the text already ends with '/' (an empty text stays empty).
std::string with_trailing_slash(std::string_view path);
// Drops every trailing '/', but leaves "/" itself.
std::string without_trailing_slash(std::string_view path);

// Case-insensitive comparison of ASCII letters (other bytes compare exactly).
bool iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view text);

} // namespace dln::platform
