/*
 * Parses brace-nested key/value text into a VdfNode tree. VdfReader holds a view of the text, a
 * reference to the source name, a position and a line counter; next() cuts one token at a time,
 * and read_entries calls itself for each '{' to build the children of a block. parse_vdf refuses
 * text over kVdfMaxBytes before parsing, and read_vdf_file also checks the size on disk before
 * reading. Every error throws VdfError as "source:line: message".
 */
#include "platform/vdf.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <optional>
#include <system_error>

namespace dln::platform {

namespace {

class VdfReader {
public:
    // A leading UTF-8 byte order mark is dropped so that it does not become part of the first key.
    // source_ is kept by reference, so the name must outlive the reader.
    VdfReader(std::string_view text, const std::string& source) : text_(text), source_(source) {
        if (text_.starts_with("\xEF\xBB\xBF")) {
            text_.remove_prefix(3);
        }
    }

    VdfNode read_all() {
        // The root is a block without a key; its children are the top-level entries.
        VdfNode root;
        root.block = true;
        read_entries(root, 0);
        return root;
    }

private:
    enum class Kind { End, Text, Open, Close };
    struct Token {
        Kind kind = Kind::End;
        std::string text;
        int line = 0;
    };

    [[noreturn]] void fail(int line, const std::string& what) const {
        throw VdfError(source_ + ":" + std::to_string(line) + ": " + what);
    }

    // Entries up to the matching '}' (depth > 0) or to the end of the text.
    void read_entries(VdfNode& block, int depth) {
        // Each pass reads a key and then its value, either one text token or a '{' that opens a
        // nested block.
        for (;;) {
            Token key = next();
            if (key.kind == Kind::End) {
                if (depth > 0) {
                    fail(key.line, "text ends inside a block (a '}' is missing)");
                }
                return;
            }
            if (key.kind == Kind::Close) {
                if (depth == 0) {
                    fail(key.line, "'}' without a block to close");
                }
                return;
            }
            if (key.kind == Kind::Open) {
                fail(key.line, "a block must follow a key");
            }
            VdfNode entry;
            entry.key = std::move(key.text);
            Token value = next();
            if (value.kind == Kind::Text) {
                entry.value = std::move(value.text);
            } else if (value.kind == Kind::Open) {
                // The root is depth 0, so a block whose depth would reach kVdfMaxDepth is refused,
                // which also bounds the recursion.
                if (depth + 1 >= kVdfMaxDepth) {
                    fail(value.line,
                         "blocks nested more than " + std::to_string(kVdfMaxDepth) + " deep");
                }
                entry.block = true;
                read_entries(entry, depth + 1);
            } else {
                // The token after the key was '}' or the end of the text.
                fail(value.line, "the key \"" + entry.key + "\" has no value");
            }
            // Duplicate keys are all kept in file order; VdfNode::find returns the first.
            block.children.push_back(std::move(entry));
        }
    }

    void skip_blanks_and_comments() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (text_.substr(pos_, 2) == "//") {
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else if (c == '[') {
                // A platform condition such as [$WIN32] qualifies the entry
                // before it; every entry is taken whatever it says.
                std::size_t end = text_.find_first_of("]\n", pos_);
                if (end == std::string_view::npos || text_[end] != ']') {
                    fail(line_, "'[' without ']'");
                }
                pos_ = end + 1;
            } else {
                return;
            }
        }
    }

    Token next() {
        skip_blanks_and_comments();
        Token token;
        token.line = line_;
        if (pos_ >= text_.size()) {
            return token;
        }
        char c = text_[pos_];
        if (c == '{' || c == '}') {
            ++pos_;
            token.kind = c == '{' ? Kind::Open : Kind::Close;
            return token;
        }
        token.kind = Kind::Text;
        // A quoted string may span lines; line_ advances per newline, while token.line keeps the
        // line where it started.
        if (c == '"') {
            ++pos_;
            for (;;) {
                if (pos_ >= text_.size()) {
                    fail(token.line, "text ends inside a quoted string");
                }
                c = text_[pos_++];
                if (c == '"') {
                    break;
                }
                if (c == '\n') {
                    ++line_;
                }
                // Only \\, \", \n and \t are escapes; any other backslash is kept, so "C:\Games"
                // stays C:\Games.
                if (c == '\\' && pos_ < text_.size()) {
                    char escaped = text_[pos_];
                    if (escaped == '\\' || escaped == '"') {
                        c = escaped;
                        ++pos_;
                    } else if (escaped == 'n' || escaped == 't') {
                        c = escaped == 'n' ? '\n' : '\t';
                        ++pos_;
                    }
                }
                token.text += c;
            }
            return token;
        }
        // An unquoted token ends only at a space, tab, CR, newline, quote or brace, so "abc//x" or
        // "a[b]" is one token.
        while (pos_ < text_.size()) {
            c = text_[pos_];
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '{' ||
                c == '}') {
                break;
            }
            token.text += c;
            ++pos_;
        }
        return token;
    }

    std::string_view text_;
    const std::string& source_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

} // namespace

// Returns the first child whose key iequals accepts as equal to name, or nullptr when none
// matches.
const VdfNode* VdfNode::find(std::string_view name) const {
    for (const VdfNode& child : children) {
        if (iequals(child.key, name)) {
            return &child;
        }
    }
    return nullptr;
}

VdfNode parse_vdf(std::string_view text, const std::string& source_name) {
    if (text.size() > kVdfMaxBytes) {
        // The limit is reported in whole MiB, rounded down.
        throw VdfError(source_name + ": larger than " + std::to_string(kVdfMaxBytes >> 20) +
                       " MiB");
    }
    return VdfReader(text, source_name).read_all();
}

VdfNode read_vdf_file(const std::filesystem::path& file) {
    std::error_code error;
    std::uintmax_t size = std::filesystem::file_size(file, error);
    // When the size cannot be taken, the check is skipped and read_file decides; parse_vdf checks
    // the size of the text read again.
    if (!error && size > kVdfMaxBytes) {
        throw VdfError(file.string() + ": larger than " + std::to_string(kVdfMaxBytes >> 20) +
                       " MiB");
    }
    std::optional<std::string> text = read_file(file);
    if (!text) {
        throw VdfError("cannot read " + file.string());
    }
    return parse_vdf(*text, file.string());
}

} // namespace dln::platform
