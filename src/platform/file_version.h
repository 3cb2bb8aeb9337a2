#pragma once
// File version of a program file: a PE file's VS_VERSIONINFO resource, or the
// version record our own ELF programs carry in their ".dln_version" section.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dln::platform {

struct VersionInfo {
    std::uint16_t language = 0; // first \VarFileInfo\Translation entry
    std::uint16_t code_page = 0;
    std::vector<std::pair<std::string, std::string>> strings; // StringFileInfo of that translation
    std::string get(const std::string& key) const;            // "" when missing
};

// nullopt when the file is missing, unreadable, not PE/ELF, or has no
// version resource/record; never throws and never reads past the file.
std::optional<VersionInfo> read_version_info(const std::string& path);

// The FileVersion string, "" when there is none.
std::string read_file_version(const std::string& path);

} // namespace dln::platform
