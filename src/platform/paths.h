#pragma once
// Paths that come from scripts, requests, INI values or the registry are
// written for Windows: '\' separators and a case-insensitive file system.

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

// Appends '/' unless the text already ends with '/' (an empty text stays empty).
std::string with_trailing_slash(std::string_view path);

// Case-insensitive comparison of ASCII letters (other bytes compare exactly).
bool iequals(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view text);

} // namespace dln::platform
