#pragma once
// INI text files as every program of the system reads and writes them.
// There is no cache: each call reads the file again, and each write puts the
// whole file back at once (atomically), so the next reader anywhere sees it.
//
// Reading: lines are trimmed; "[name]" opens a section; "key=value" splits at
// the first '=', both sides trimmed; a value of two or more characters between
// the same quote characters (" or ') loses them. Sections and keys match
// without regard to case; the first occurrence wins. Lines starting with ';'
// or '#' are comments.
// Writing: a changed key keeps its place; a new key goes after the last entry
// of its section, a new section at the end. Written lines end with CRLF; every
// other line (comments included) stays exactly as it was.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dln {

class IniError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text to write for value so that reading it gives value back: in quotes
// when blanks at its ends or a pair of quotes around it would be lost.
std::string QuotedIniValue(std::string_view value);

class IniFile {
public:
    explicit IniFile(std::filesystem::path file) : file_(std::move(file)) {}
    const std::filesystem::path& Path() const { return file_; }

    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view default_value) const;
    // Not a valid integer (or absent): the default.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t default_value) const;
    // True when the first character is '1'; absent or empty: the default.
    bool ReadBool(std::string_view section, std::string_view key, bool default_value) const;

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Section names in file order, each once (first spelling).
    std::vector<std::string> ReadSections() const;
    // Key names of a section in file order.
    std::vector<std::string> ReadSection(std::string_view section) const;

    // Writers throw IniError when the file cannot be written, and refuse a
    // section, key or value that would change the file's structure (a line
    // break anywhere, ']' in a section name, '=' in a key or a key starting
    // with '[' or ';').
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    // The check every writer makes, for callers that must not write half of a group.
    static void CheckEntry(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

private:
    std::filesystem::path file_;
};

} // namespace dln
