#pragma once
// Valve's KeyValues text (".vdf"), as Steam writes libraryfolders.vdf: each
// entry is a key followed by a text value or by a { } block of entries. Keys
// and values are quoted (with \" \\ \n \t escapes) or bare words; "//" starts
// a comment; a "[$CONDITION]" after an entry is ignored.

#include <cstddef>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dln::platform {

class VdfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct VdfNode {
    std::string key;
    std::string value;             // for a text entry
    std::vector<VdfNode> children; // for a block, in the file's order
    bool block = false;

    // The first entry of this block whose key matches without regard to case.
    const VdfNode* find(std::string_view name) const;
};

// What the reader accepts at most; a file beyond either is an error.
inline constexpr std::size_t kVdfMaxBytes = 16u << 20;
inline constexpr int kVdfMaxDepth = 64;

// The entries of the text as the children of a block. Errors carry
// source_name and the line: "source_name:12: text ends inside a quoted string".
VdfNode parse_vdf(std::string_view text, const std::string& source_name);
// The same for a file; throws VdfError naming the file when it cannot be read.
VdfNode read_vdf_file(const std::filesystem::path& file);

} // namespace dln::platform
