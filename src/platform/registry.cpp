/*
 * Reads and writes registry values kept in Wine's text hive files (system.reg and user.reg) in one
 * folder. parse_hive splits a file into a preamble and KeyBlocks whose lines are views into the
 * text, so lines nobody changes are written back byte for byte; new lines live in
 * HiveFile::written. Every write goes through HiveWriter, which locks the folder, parses the file,
 * lets set_value, create_key or a delete change the blocks, writes the file atomically and drops
 * the cached parse. Reads go through HiveCache, which keeps ReadHive parses keyed by file stamp
 * and indexes each key's blocks by hash. RegistryFile answers questions about one given file and
 * parses it only when a text scan cannot rule the key out.
 */
#include "platform/registry.h"

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/unicode.h"
#include "platform/user_dirs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace dln::platform {

namespace {

// First line of every hive file: has_wine_header compares it, and serialize writes it when the
// preamble lacks it.
constexpr std::string_view wine_header = "WINE REGISTRY Version 2";

using KeyPath = std::vector<std::string>;

// One "[key] time" block of a file: its header line as read and every line up
// to the next key. Lines are kept as read (a hex value with continuations is one
// entry holding its line breaks), so what this program does not change is
// written back byte for byte.
// Lines are views into the file's text; lines this program writes are kept
// in `written`, whose elements never move.
struct KeyBlock {
    // The key's names as written in the header, without the root prefix removed (a ClassesRoot key
    // starts with Software, Classes).
    KeyPath path;
    // fold_case of each name in path; every lookup compares these, so keys differing only in case
    // are one key.
    KeyPath folded;
    // A view into the file text, or into HiveFile::written once mark_changed has replaced it with
    // a fresh timestamp.
    std::string_view header;
    std::vector<std::string_view> lines;
};

// A whole hive file: lines before the first key header go to preamble, every other line to the
// last KeyBlock read before it. A key may appear in several blocks.
struct HiveFile {
    // On the heap, so moving the HiveFile never moves the text the views see.
    std::unique_ptr<const std::string> content;
    // A deque, because emplace_back never moves elements already stored, so the views handed out
    // by own stay valid while more lines are added.
    std::deque<std::string> written;
    std::vector<std::string_view> preamble;
    std::vector<KeyBlock> keys;

    // Stores the line and returns a view into the stored copy, to be put wherever a view of the
    // file text would go.
    std::string_view own(std::string line) { return written.emplace_back(std::move(line)); }
};

// Which file a root lives in, and the names every key of that root gets in front of it in that
// file.
struct Location {
    const char* file;
    KeyPath prefix;
};

// Users and CurrentConfig have no file: reads through them find nothing, and writable throws for
// them.
std::optional<Location> locate(RootKey root) {
    switch (root) {
    case RootKey::LocalMachine:
        return Location{"system.reg", {}};
    case RootKey::ClassesRoot:
        return Location{"system.reg", {"Software", "Classes"}};
    case RootKey::CurrentUser:
        return Location{"user.reg", {}};
    case RootKey::Users:
    case RootKey::CurrentConfig:
        break;
    }
    return std::nullopt;
}

// Splits on single '\'; empty names are dropped, so leading, trailing or doubled separators add no
// names ("a\\b\" gives "a", "b").
KeyPath split_key(std::string_view key) {
    KeyPath parts;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string_view::npos) {
            end = key.size();
        }
        if (end > start) {
            parts.emplace_back(key.substr(start, end - start));
        }
        start = end + 1;
    }
    return parts;
}

// The folded form used for every comparison; KeyBlock::folded is built with it too, so both sides
// fold the same way.
KeyPath fold_path(const KeyPath& path) {
    KeyPath folded;
    folded.reserve(path.size());
    for (const std::string& part : path) {
        folded.push_back(fold_case(part));
    }
    return folded;
}

bool starts_with(const KeyPath& path, const KeyPath& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

// Drops trailing blanks and line ends, including the '\r' of files with CRLF lines, since
// parse_hive splits only on '\n'.
std::string_view trim_right(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only valid for characters is_hex_digit accepts; c | 0x20 lowers 'A'..'F' so one subtraction
// serves both cases ('B' gives 11).
unsigned hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    return static_cast<unsigned>((c | 0x20) - 'a' + 10);
}

// Reads Wine's escaped text from text[pos] up to the unescaped terminator;
// pos ends after the terminator. nullopt when the terminator is missing.
std::optional<std::u16string> parse_escaped(std::string_view text, std::size_t& pos,
                                            char terminator) {
    // A run of plain bytes is converted from UTF-8 in one piece; escapes are handled one at a
    // time.
    std::u16string out;
    while (pos < text.size()) {
        char c = text[pos];
        if (c == terminator) {
            ++pos;
            return out;
        }
        if (c != '\\') {
            // Plain bytes are UTF-8 (Wine itself writes only ASCII).
            std::size_t end = pos;
            while (end < text.size() && text[end] != '\\' && text[end] != terminator) {
                ++end;
            }
            out += utf8_to_utf16(text.substr(pos, end - pos));
            pos = end;
            continue;
        }
        // A backslash as the last character leaves the escape unfinished, so the whole text is
        // rejected.
        ++pos;
        if (pos >= text.size()) {
            return std::nullopt;
        }
        c = text[pos++];
        switch (c) {
        case 'a':
            out += u'\a';
            break;
        case 'b':
            out += u'\b';
            break;
        case 'e':
            out += char16_t{27};
            break;
        case 'f':
            out += u'\f';
            break;
        case 'n':
            out += u'\n';
            break;
        case 'r':
            out += u'\r';
            break;
        case 't':
            out += u'\t';
            break;
        case 'v':
            out += u'\v';
            break;
        // Up to four hex digits make one UTF-16 unit, which is why escape_wine pads to four digits
        // when a hex digit follows; "\x" with no digit stands for a plain 'x'.
        case 'x': {
            unsigned value = 0;
            int digits = 0;
            while (digits < 4 && pos < text.size() && is_hex_digit(text[pos])) {
                value = value * 16 + hex_value(text[pos++]);
                ++digits;
            }
            out += digits == 0 ? u'x' : static_cast<char16_t>(value);
            break;
        }
        default:
            // Up to three octal digits make one unit; a fourth digit is a literal character again.
            if (c >= '0' && c <= '7') {
                unsigned value = static_cast<unsigned>(c - '0');
                for (int digits = 1;
                     digits < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7';
                     ++digits) {
                    value = value * 8 + static_cast<unsigned>(text[pos++] - '0');
                }
                out += static_cast<char16_t>(value);
            } else {
                // "\\", "\"", "\[", "\]" and any other escaped byte stand for themselves.
                out += static_cast<char16_t>(static_cast<unsigned char>(c));
            }
            break;
        }
    }
    return std::nullopt;
}

// Escapes as Wine does: '\' and the two given characters get a backslash,
// control characters their C escape or octal, everything beyond ASCII \xHHHH.
std::string escape_wine(std::u16string_view text, char escape1, char escape2) {
    // Control characters whose entry in this table is not '.' get a letter escape; the others are
    // written in octal.
    static constexpr char c_escapes[33] = ".......abtnvfr.............e....";
    std::string out;
    char buffer[16];
    for (std::size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        bool has_next = i + 1 < text.size();
        // Every unit above ASCII, each half of a surrogate pair separately, goes out as \x. When a
        // hex digit follows, four digits are written so the reader does not take that digit into
        // the escape: U+00E9 followed by "a" gives "\x00e9a", followed by "z" gives "\xe9z".
        if (c > 127) {
            bool next_is_hex =
                has_next && text[i + 1] < 128 && is_hex_digit(static_cast<char>(text[i + 1]));
            std::snprintf(buffer, sizeof buffer, next_is_hex ? "\\x%04x" : "\\x%x",
                          static_cast<unsigned>(c));
            out += buffer;
        } else if (c < 32) {
            if (c_escapes[c] != '.') {
                out += '\\';
                out += c_escapes[c];
            } else {
                // The same rule for octal: a following digit 0..7 forces three digits so it is not
                // read as part of the escape.
                bool next_is_octal = has_next && text[i + 1] >= '0' && text[i + 1] <= '7';
                std::snprintf(buffer, sizeof buffer, next_is_octal ? "\\%03o" : "\\%o",
                              static_cast<unsigned>(c));
                out += buffer;
            }
        } else {
            char plain = static_cast<char>(c);
            if (plain == '\\' || plain == escape1 || plain == escape2) {
                out += '\\';
            }
            out += plain;
        }
    }
    return out;
}

// Joins with single '\'; the reserve counts one separator per name, one more than the text needs.
std::string join_key(const KeyPath& path) {
    std::size_t size = path.size();
    for (const std::string& part : path) {
        size += part.size();
    }
    std::string out;
    out.reserve(size);
    for (const std::string& part : path) {
        if (!out.empty()) {
            out += '\\';
        }
        out += part;
    }
    return out;
}

// Returns nullopt for lines that do not start with '[' or whose escaped name never reaches ']';
// parse_hive then keeps such a line as an ordinary one. The time after ']' is ignored.
std::optional<KeyPath> parse_key_line(std::string_view line) {
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    // Nearly every key line is plain ASCII with doubled backslashes between
    // the names; those are split directly, everything else takes the full parser.
    KeyPath fast;
    std::string part;
    for (std::size_t i = 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == ']') {
            if (!part.empty()) {
                fast.push_back(std::move(part));
            }
            return fast;
        }
        // A non-ASCII byte or a single backslash (an escape such as "\x" or "\[") needs
        // unescaping, so the fast split is abandoned. The text "[Software\\\\Wine] 5" splits as
        // "Software", "Wine" here; a missing ']' also ends in the full parser.
        if (static_cast<unsigned char>(c) >= 0x80 || (c == '\\' && line.substr(i, 2) != "\\\\")) {
            break;
        }
        if (c == '\\') {
            ++i;
            if (!part.empty()) {
                fast.push_back(std::move(part));
                part.clear();
            }
            continue;
        }
        part += c;
    }
    // The full parser unescapes up to ']' first, which turns each doubled backslash into one, and
    // then splits the result on single '\'.
    std::size_t pos = 1;
    std::optional<std::u16string> name = parse_escaped(line, pos, ']');
    if (!name) {
        return std::nullopt;
    }
    return split_key(utf16_to_utf8(*name));
}

// A value line: its name (UTF-8, "" for "@") and the text after '='.
struct ValueLine {
    std::string name;
    std::string_view data;
};

// Only "@=" (the unnamed value) and "\"name\"=" lines are values; comments such as "#time=", blank
// lines and anything else give nullopt. data is a view into line and lives only as long as the
// text behind it.
std::optional<ValueLine> parse_value_line(std::string_view line) {
    ValueLine value;
    std::size_t pos = 0;
    if (line.starts_with("@=")) {
        pos = 2;
    } else if (line.starts_with("\"")) {
        pos = 1;
        std::optional<std::u16string> name = parse_escaped(line, pos, '"');
        if (!name || pos >= line.size() || line[pos] != '=') {
            return std::nullopt;
        }
        value.name = utf16_to_utf8(*name);
        ++pos;
    } else {
        return std::nullopt;
    }
    value.data = line.substr(pos);
    return value;
}

// Pairs of bytes are read little-endian; an odd last byte is dropped.
std::string utf16le_bytes_to_utf8(const std::vector<std::uint8_t>& data) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    }
    return utf16_to_utf8(text);
}

// With all false only one trailing NUL goes (the terminator of a string); with all true every
// trailing NUL goes, as a multi-string ends in two.
void strip_terminators(std::string& text, bool all) {
    while (!text.empty() && text.back() == '\0') {
        text.pop_back();
        if (!all) {
            break;
        }
    }
}

// "(N):" after "str" or "hex": the type number in hex.
std::optional<std::uint32_t> parse_type_suffix(std::string_view data, std::size_t& pos) {
    // The type is hex, up to eight digits: "str(2):" gives type 2 and leaves pos after the ':'.
    // Anything else from '(' on gives nullopt.
    if (pos >= data.size() || data[pos] != '(') {
        return std::nullopt;
    }
    ++pos;
    std::uint32_t type = 0;
    int digits = 0;
    while (pos < data.size() && is_hex_digit(data[pos]) && digits < 8) {
        type = type * 16 + hex_value(data[pos++]);
        ++digits;
    }
    if (digits == 0 || data.substr(pos, 2) != "):") {
        return std::nullopt;
    }
    pos += 2;
    return type;
}

// Accepts "\"text\"", "str(N):\"text\"", "dword:XXXXXXXX", "hex:..." and "hex(N):..."; anything
// else gives nullopt, which parse_data_or_raw turns into a raw value.
std::optional<RegValue> parse_data(std::string_view raw) {
    std::string_view data = trim_right(raw);
    RegValue value;
    std::size_t pos = 0;
    // A quoted string without "str(N):" gets type number 1.
    std::uint32_t type = 1;
    if (data.starts_with("str")) {
        pos = 3;
        std::optional<std::uint32_t> suffix = parse_type_suffix(data, pos);
        if (!suffix) {
            return std::nullopt;
        }
        type = *suffix;
    }
    // Text after the closing quote other than trailing blanks makes pos differ from data.size(),
    // and the line is rejected.
    if (pos < data.size() && data[pos] == '"') {
        ++pos;
        std::optional<std::u16string> text = parse_escaped(data, pos, '"');
        if (!text || pos != data.size()) {
            return std::nullopt;
        }
        value.type = static_cast<RegType>(type);
        value.text = utf16_to_utf8(*text);
        if (value.type == RegType::MultiString) {
            strip_terminators(value.text, true);
        }
        return value;
    }
    // One to eight hex digits: "dword:000000ff" gives 255.
    if (data.starts_with("dword:")) {
        std::string_view digits = data.substr(6);
        if (digits.empty() || digits.size() > 8 ||
            !std::all_of(digits.begin(), digits.end(), is_hex_digit)) {
            return std::nullopt;
        }
        value.type = RegType::Dword;
        for (char c : digits) {
            value.dword = value.dword * 16 + hex_value(c);
        }
        return value;
    }
    if (!data.starts_with("hex")) {
        return std::nullopt;
    }
    pos = 3;
    // "hex:" without a number means type number 3.
    if (data.substr(pos, 1) == ":") {
        type = 3;
        ++pos;
    } else {
        std::optional<std::uint32_t> suffix = parse_type_suffix(data, pos);
        if (!suffix) {
            return std::nullopt;
        }
        type = *suffix;
    }
    // Bytes are two hex digits separated by commas; a line ending in '\'
    // continues on the next one.
    while (pos < data.size()) {
        char c = data[pos];
        if (c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\\') {
            ++pos;
            continue;
        }
        if (!is_hex_digit(c)) {
            return std::nullopt;
        }
        // A single digit before a separator is a whole byte: "a," gives 0x0a. Line continuations
        // are skipped with the other separators above.
        unsigned byte = hex_value(c);
        ++pos;
        if (pos < data.size() && is_hex_digit(data[pos])) {
            byte = byte * 16 + hex_value(data[pos++]);
        }
        value.data.push_back(static_cast<std::uint8_t>(byte));
    }
    value.type = static_cast<RegType>(type);
    switch (value.type) {
    case RegType::String:
    case RegType::ExpandString:
        value.text = utf16le_bytes_to_utf8(value.data);
        strip_terminators(value.text, false);
        break;
    case RegType::MultiString:
        value.text = utf16le_bytes_to_utf8(value.data);
        strip_terminators(value.text, true);
        break;
    // A dword stored as hex bytes is read little-endian, and only when it has exactly four bytes;
    // otherwise dword stays as RegValue leaves it.
    case RegType::Dword:
        if (value.data.size() == 4) {
            value.dword = static_cast<std::uint32_t>(value.data[0]) |
                          (static_cast<std::uint32_t>(value.data[1]) << 8) |
                          (static_cast<std::uint32_t>(value.data[2]) << 16) |
                          (static_cast<std::uint32_t>(value.data[3]) << 24);
        }
        break;
    default:
        break;
    }
    return value;
}

// A value line whose data this code cannot read is still returned, as type None with the trimmed
// text, so a read tells it apart from a missing value.
RegValue parse_data_or_raw(std::string_view data) {
    if (std::optional<RegValue> value = parse_data(data)) {
        return *value;
    }
    RegValue raw;
    raw.type = RegType::None;
    raw.text = std::string(trim_right(data));
    return raw;
}

// The text moves into content before any view is taken, and parse_hive returns the HiveFile with
// its views valid because content is on the heap.
HiveFile parse_hive(std::string text) {
    HiveFile hive;
    hive.content = std::make_unique<const std::string>(std::move(text));
    std::string_view content = *hive.content;
    std::vector<std::string_view> lines;
    // Splits on '\n' only; a final newline yields no empty last line ("a\nb\n" gives "a", "b"),
    // while "a\n\nb" keeps the blank middle line.
    while (!content.empty()) {
        std::size_t end = content.find('\n');
        lines.push_back(content.substr(0, end));
        content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        if (!line.empty() && line.front() == '[') {
            if (std::optional<KeyPath> path = parse_key_line(line)) {
                KeyBlock block;
                block.folded = fold_path(*path);
                block.path = std::move(*path);
                block.header = line;
                hive.keys.push_back(std::move(block));
                continue;
            }
        }
        std::string_view entry = line;
        // Only a value whose data starts with "hex" and whose line ends in '\' swallows the lines
        // after it; a string ending in a backslash stays one line.
        if (trim_right(line).ends_with('\\')) {
            std::optional<ValueLine> value = parse_value_line(line);
            if (value && value->data.starts_with("hex")) {
                // The continuation lines follow in the text, so the entry is
                // one view spanning them. A line that starts a key or a value
                // is never taken as a continuation.
                auto continues = [&](std::size_t next) {
                    return next < lines.size() && !lines[next].starts_with('[') &&
                           !lines[next].starts_with('"') && !lines[next].starts_with('@');
                };
                while (trim_right(entry).ends_with('\\') && continues(i + 1)) {
                    ++i;
                    entry = std::string_view(
                        entry.data(),
                        static_cast<std::size_t>(lines[i].data() - entry.data()) + lines[i].size());
                }
            }
        }
        // Lines before the first key header, such as Wine's header and "#arch=" line, form the
        // preamble and are written back first.
        if (hive.keys.empty()) {
            hive.preamble.push_back(entry);
        } else {
            hive.keys.back().lines.push_back(entry);
        }
    }
    return hive;
}

std::int64_t unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The header is "[escaped path] seconds"; names are escaped with '[' and ']' so a bracket in a
// name cannot end the header.
std::string key_header(const KeyPath& path) {
    return "[" + escape_wine(utf8_to_utf16(join_key(path)), '[', ']') + "] " +
           std::to_string(unix_now());
}

// Wine's "#time=" line: the change time as a FILETIME in hex.
std::string time_line() {
    auto since_epoch = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // since_epoch / 100 gives 100 ns units, and the constant moves the count from the Unix epoch
    // to the FILETIME one.
    auto filetime = static_cast<unsigned long long>(since_epoch / 100) + 116444736000000000ULL;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "#time=%llx", filetime);
    return buffer;
}

// Any change to a key refreshes both its header time and its "#time=" line; a block without one
// gets it as its first line.
void mark_changed(HiveFile& hive, KeyBlock& block) {
    block.header = hive.own(key_header(block.path));
    auto time = std::find_if(block.lines.begin(), block.lines.end(),
                             [](std::string_view line) { return line.starts_with("#time="); });
    if (time != block.lines.end()) {
        *time = hive.own(time_line());
    } else {
        block.lines.insert(block.lines.begin(), hive.own(time_line()));
    }
}

std::string serialize(const HiveFile& hive, std::string_view root_comment) {
    std::string out;
    // A file that was empty or lacked the header is given Wine's header, root comment and
    // "#arch=win32" line before its own preamble.
    if (hive.preamble.empty() || trim_right(hive.preamble.front()) != wine_header) {
        out += wine_header;
        out += "\n;; All keys relative to ";
        out += root_comment;
        out += "\n\n#arch=win32\n";
    }
    for (std::string_view line : hive.preamble) {
        out += line;
        out += '\n';
    }
    for (const KeyBlock& block : hive.keys) {
        // Each key is preceded by a blank line unless one is already there, so blank lines kept at
        // the end of blocks are not doubled.
        if (!out.ends_with("\n\n")) {
            out += '\n';
        }
        out += block.header;
        out += '\n';
        for (std::string_view line : block.lines) {
            out += line;
            out += '\n';
        }
    }
    return out;
}

// Only the first line counts; trailing blanks and '\r' on it are allowed.
bool has_wine_header(std::string_view content) {
    return trim_right(content.substr(0, content.find('\n'))) == wine_header;
}

// An empty name writes "@"; others are quoted with '"' escaped, so name "a\"b" becomes
// "\"a\\\"b\"=".
std::string format_value_line(std::string_view name, std::string_view data) {
    std::string line =
        name.empty() ? "@" : "\"" + escape_wine(utf8_to_utf16(name), '"', '"') + "\"";
    line += '=';
    line += data;
    return line;
}

void forget_parse(const std::filesystem::path& file);

// A hive file opened for a change: the folder is locked for the whole
// read-change-write, so two programs writing at once do not lose each
// other's values.
class HiveWriter {
public:
    // Creates the folder first; the flock on the folder itself is exclusive and blocks until other
    // writers using this class release it, retrying on EINTR.
    HiveWriter(const std::filesystem::path& folder, const char* file) : path_(folder / file) {
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw RegistryError("cannot create registry folder " + folder.string() + ": " +
                                error.message());
        }
        // When the folder cannot be opened, lock_fd_ stays -1 and the change goes ahead without a
        // lock.
        lock_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (lock_fd_ >= 0) {
            while (::flock(lock_fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
        std::error_code exists_error;
        bool exists = std::filesystem::exists(path_, exists_error);
        std::optional<std::string> content = read_file(path_);
        // A file that does not exist reads as an empty hive and is created on commit; one that
        // exists but cannot be read is never overwritten.
        if (exists && !content) {
            release();
            throw RegistryError("cannot read registry file " + path_.string());
        }
        // An empty file is accepted and gets a header from serialize; a non-empty one must start
        // with Wine's header.
        if (content && !content->empty() && !has_wine_header(*content)) {
            // Never replace a file that is something else.
            release();
            throw RegistryError("not a registry file: " + path_.string());
        }
        hive_ = parse_hive(std::move(content).value_or(std::string()));
        // The root comment is used only when serialize has to write a header.
        root_comment_ =
            std::strcmp(file, "user.reg") == 0 ? "\\\\User\\\\S-1-5-21-0-0-0-1000" : "\\\\Machine";
    }
    ~HiveWriter() { release(); }
    HiveWriter(const HiveWriter&) = delete;
    HiveWriter& operator=(const HiveWriter&) = delete;

    HiveFile& hive() { return hive_; }

    // The lock is still held during the write and is released only by the destructor, so a second
    // writer reads the new file. A FileError is turned into a RegistryError.
    void commit() {
        try {
            write_file_atomic(path_, serialize(hive_, root_comment_));
            forget_parse(path_);
        } catch (const FileError& error) {
            throw RegistryError(error.what());
        }
    }

private:
    void release() {
        if (lock_fd_ >= 0) {
            ::close(lock_fd_);
            lock_fd_ = -1;
        }
    }

    std::filesystem::path path_;
    HiveFile hive_;
    std::string root_comment_;
    int lock_fd_ = -1;
};

// The root's prefix followed by the key's own names; full_path(ClassesRoot, "txtfile") is
// "Software", "Classes", "txtfile".
KeyPath full_path(const Location& location, std::string_view key) {
    KeyPath path = location.prefix;
    for (std::string& part : split_key(key)) {
        path.push_back(std::move(part));
    }
    return path;
}

// Where a value stands: later lines win, as when Wine loads the file.
struct Occurrence {
    std::size_t block;
    std::size_t line;
};

// Appends matches in line order; lines that are not values are skipped.
void find_in_block(const HiveFile& hive, std::size_t block, const std::string& folded_name,
                   std::vector<Occurrence>& found) {
    const std::vector<std::string_view>& lines = hive.keys[block].lines;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        std::optional<ValueLine> value = parse_value_line(lines[l]);
        if (value && fold_case(value->name) == folded_name) {
            found.push_back({block, l});
        }
    }
}

// Scans every block of the key in file order, so the result is in file order and its last element
// is the value Wine would keep.
std::vector<Occurrence> find_value(const HiveFile& hive, const KeyPath& folded,
                                   const std::string& folded_name) {
    std::vector<Occurrence> found;
    for (std::size_t b = 0; b < hive.keys.size(); ++b) {
        if (hive.keys[b].folded == folded) {
            find_in_block(hive, b, folded_name, found);
        }
    }
    return found;
}

// True for the key itself and for any key below it; a key that only has subkeys counts as present.
bool any_at_or_below(const HiveFile& hive, const KeyPath& folded) {
    return std::any_of(hive.keys.begin(), hive.keys.end(),
                       [&](const KeyBlock& block) { return starts_with(block.folded, folded); });
}

} // namespace

// A file parsed for reading, with its keys indexed by a hash of their folded
// names: a lookup touches only the blocks of its key. Never changed once
// built, so readers share it.
struct ReadHive {
    // Marks the end of a chain in next_block.
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    HiveFile file;
    // Key -> its first and last block; next_block chains the blocks of one key
    // in file order.
    std::unordered_map<std::uint64_t, std::pair<std::size_t, std::size_t>> blocks;
    std::vector<std::size_t> next_block;
    // Every key with a block, and its parents -> a block at or below it.
    std::unordered_map<std::uint64_t, std::size_t> keys;
    // Two keys with one hash (never seen in practice) turn the index off.
    bool indexed = true;

    // The hashes of the key's first 0, 1, ... n names.
    static std::vector<std::uint64_t> prefix_hashes(const KeyPath& folded) {
        // FNV-1a over the folded names with a '\' after each, so "ab" then "c" and "a" then "bc"
        // hash differently; hashes[n] covers the first n names.
        std::vector<std::uint64_t> hashes{14695981039346656037ull}; // FNV-1a
        hashes.reserve(folded.size() + 1);
        std::uint64_t hash = hashes.back();
        for (const std::string& part : folded) {
            for (char c : part) {
                hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            }
            hash = (hash ^ '\\') * 1099511628211ull;
            hashes.push_back(hash);
        }
        return hashes;
    }

    // Whether path begins with the first names elements of key.
    static bool has_prefix(const KeyPath& path, const KeyPath& key, std::size_t names) {
        return path.size() >= names &&
               std::equal(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(names),
                          path.begin());
    }

    // Example: blocks for "A\B", "A\C" and then "A\B" again. Block 0 adds hashes for "A\B" and
    // "A"; block 1 adds "A\C" and stops at the known "A"; block 2 finds "A\B" in blocks and is
    // chained after block 0 through next_block.
    explicit ReadHive(HiveFile parsed) : file(std::move(parsed)) {
        const std::size_t count = file.keys.size();
        next_block.assign(count, kNone);
        blocks.reserve(count);
        keys.reserve(count + count / 4);
        for (std::size_t b = 0; b < count && indexed; ++b) {
            const KeyPath& folded = file.keys[b].folded;
            std::vector<std::uint64_t> hashes = prefix_hashes(folded);
            // first and last both start at b; last is where the next block of the same key gets
            // chained.
            auto [at, added] = blocks.try_emplace(hashes.back(), b, b);
            if (!added) {
                // A hash already taken by a different key is a collision; indexed turns false and
                // the loop ends, leaving lookups to the linear scans.
                indexed = file.keys[at->second.first].folded == folded;
                next_block[at->second.second] = b;
                at->second.second = b;
                continue; // its key and parents are known already
            }
            // Parents go in until one is known: its own parents are known then too.
            for (std::size_t n = folded.size(); n > 0; --n) {
                // keys maps a key to any block at or below it, which is all has_key needs.
                auto [known, fresh] = keys.try_emplace(hashes[n], b);
                if (!fresh) {
                    // The known block must really lie under the same first n names; otherwise two
                    // prefixes share a hash and the index is dropped.
                    indexed = has_prefix(file.keys[known->second].folded, folded, n);
                    break;
                }
            }
        }
    }

    // Calls f with each block of the key, in file order.
    template <class F> void for_each_block(const KeyPath& folded, F f) const {
        // Without the index every block is compared, which gives the same result, only slower.
        if (!indexed) {
            for (std::size_t b = 0; b < file.keys.size(); ++b) {
                if (file.keys[b].folded == folded) {
                    f(b);
                }
            }
            return;
        }
        auto it = blocks.find(prefix_hashes(folded).back());
        // A key not in the file may still hash like one that is, so the first block's names are
        // compared before any block is passed to f.
        if (it == blocks.end() || file.keys[it->second.first].folded != folded) {
            return;
        }
        for (std::size_t b = it->second.first; b != kNone; b = next_block[b]) {
            f(b);
        }
    }

    // The empty key is the root and always exists; hashes[0] is never stored, which is why this
    // case comes first.
    bool has_key(const KeyPath& folded) const {
        if (folded.empty()) {
            return true;
        }
        if (!indexed) {
            return any_at_or_below(file, folded);
        }
        auto it = keys.find(prefix_hashes(folded).back());
        return it != keys.end() && has_prefix(file.keys[it->second].folded, folded, folded.size());
    }
};

namespace {

// The last occurrence wins, as in find_value, even when it sits in an earlier-read block's later
// duplicate.
std::optional<RegValue> value_in(const ReadHive& hive, const KeyPath& path, std::string_view name) {
    std::vector<Occurrence> found;
    const std::string folded_name = fold_case(name);
    hive.for_each_block(fold_path(path),
                        [&](std::size_t b) { find_in_block(hive.file, b, folded_name, found); });
    if (found.empty()) {
        return std::nullopt;
    }
    std::optional<ValueLine> value =
        parse_value_line(hive.file.keys[found.back().block].lines[found.back().line]);
    // value cannot be empty here: find_in_block records only lines that parse_value_line accepted.
    return parse_data_or_raw(value->data);
}

// What tells a file's versions apart without reading it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0; // status change: also moves when the content changes

    bool operator==(const FileStamp&) const = default;
};

// nullopt when stat fails, which read_hive treats as a missing file.
std::optional<FileStamp> stamp_of(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return std::nullopt;
    }
    auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    return FileStamp{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

std::int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The parsed registry files of this process, each kept while its stamp is
// unchanged, so that a lookup does not read and parse the whole file again.
// File times advance in steps (a clock tick; two seconds on FAT), so a file
// changed twice within one step may keep its stamp: a parse is trusted on its
// stamp alone only once the file's last change lies longer than that before
// the read. Until then each lookup reads the file and compares the text.
class HiveCache {
public:
    static HiveCache& instance() {
        static HiveCache cache;
        return cache;
    }

    // The parse of the file, when its stamp is the cached one and settled.
    std::shared_ptr<const ReadHive> find(const std::string& path, const FileStamp& stamp) {
        // A cached parse whose stamp matches but is not settled is not returned; the caller reads
        // the file and parse compares the text.
        std::lock_guard lock(mutex_);
        auto it = entries_.find(path);
        if (it == entries_.end() || it->second.stamp != stamp || !it->second.settled) {
            return nullptr;
        }
        it->second.used = ++clock_;
        return it->second.hive;
    }

    // The parse of `text`, read from the file from `read_at` on between the
    // stamps `before` and `after`; the cached one when the text is the same.
    std::shared_ptr<const ReadHive> parse(const std::string& path,
                                          const std::optional<FileStamp>& before,
                                          std::int64_t read_at,
                                          const std::optional<FileStamp>& after, std::string text) {
        std::shared_ptr<const ReadHive> hive;
        {
            std::lock_guard lock(mutex_);
            auto it = entries_.find(path);
            // Reuses the cached parse only when the file had the cached stamp before the read and
            // the text is identical; otherwise the old entry goes.
            if (before && it != entries_.end() && it->second.stamp == *before &&
                *it->second.hive->file.content == text) {
                hive = it->second.hive;
            } else if (it != entries_.end()) {
                entries_.erase(it); // an older text: its memory serves the new parse
            }
        }
        if (!hive) {
            hive = std::make_shared<const ReadHive>(parse_hive(std::move(text)));
        }
        // A stamp that moved during the read means the text may mix two versions, so it is
        // returned to this caller but not cached.
        if (!before || before != after) {
            return hive; // changed while it was read: not kept
        }
        std::lock_guard lock(mutex_);
        // Example: last change at 10.0 s, read at 11.0 s: 12.5 s is not before 11.0 s, so not
        // settled and later lookups read and compare; a read at 13.0 s is settled.
        const bool settled =
            std::max(before->modified_ns, before->changed_ns) + kSettleNs < read_at;
        entries_[path] = Entry{*before, hive, settled, ++clock_};
        // Above kMaxFiles the least recently used entry goes; used comes from clock_, which find
        // and parse both advance.
        if (entries_.size() > kMaxFiles) {
            entries_.erase(std::min_element(
                entries_.begin(), entries_.end(),
                [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
        }
        return hive;
    }

    void forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        entries_.erase(path);
    }

private:
    static constexpr std::int64_t kSettleNs = 2500000000; // longer than FAT's 2 s step
    static constexpr std::size_t kMaxFiles = 8;           // the store's two and a few prefixes

    struct Entry {
        FileStamp stamp;
        std::shared_ptr<const ReadHive> hive;
        bool settled = false;
        std::uint64_t used = 0;
    };
    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
    std::uint64_t clock_ = 0;
};

// A file just written is parsed again by its next reader.
void forget_parse(const std::filesystem::path& file) {
    HiveCache::instance().forget(file);
}

// The file parsed for reading; a missing or unreadable file reads as empty.
std::shared_ptr<const ReadHive> read_hive(const std::filesystem::path& file) {
    // One shared empty parse serves missing and unreadable files.
    static const auto empty = std::make_shared<const ReadHive>(parse_hive(std::string()));
    std::optional<FileStamp> stamp = stamp_of(file);
    if (!stamp) {
        return empty;
    }
    if (std::shared_ptr<const ReadHive> known = HiveCache::instance().find(file, *stamp)) {
        return known;
    }
    // The read time is taken after the first stamp and before reading, so HiveCache judges
    // settledness against the earliest moment the text could have been read.
    const std::int64_t read_at = now_ns();
    std::optional<std::string> content = read_file(file);
    if (!content) {
        return empty;
    }
    // The stamp taken after the read lets HiveCache tell whether the file changed while it was
    // read.
    return HiveCache::instance().parse(file, stamp, read_at, stamp_of(file), std::move(*content));
}

// Only String and ExpandString count as text; other types, including raw None values, give
// nullopt.
std::optional<std::string> string_of(const std::optional<RegValue>& value) {
    if (!value || (value->type != RegType::String && value->type != RegType::ExpandString)) {
        return std::nullopt;
    }
    return value->text;
}

// Erases the lines, given in file order, and marks their keys changed only
// afterwards: marking may insert a "#time=" line, which would move the lines
// still to be erased.
void erase_lines(HiveFile& hive, std::span<const Occurrence> lines) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        auto& block_lines = hive.keys[it->block].lines;
        block_lines.erase(block_lines.begin() + static_cast<std::ptrdiff_t>(it->line));
    }
    // Each block is marked once, since equal blocks are next to each other in file order.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == 0 || lines[i].block != lines[i - 1].block) {
            mark_changed(hive, hive.keys[lines[i].block]);
        }
    }
}

// The block gets its header and "#time=" line but is not yet in the hive; the caller appends it.
KeyBlock new_block(HiveFile& hive, const KeyPath& path) {
    KeyBlock block;
    block.path = path;
    block.folded = fold_path(path);
    mark_changed(hive, block);
    return block;
}

// Throws for roots without a file, so a write never silently does nothing.
Location writable(RootKey root) {
    std::optional<Location> location = locate(root);
    if (!location) {
        throw RegistryError("this registry root cannot be written");
    }
    return *location;
}

void set_value(const std::filesystem::path& folder, RootKey root, std::string_view key,
               std::string_view name, const std::string& data) {
    Location location = writable(root);
    HiveWriter writer(folder, location.file);
    HiveFile& hive = writer.hive();
    KeyPath path = full_path(location, key);
    KeyPath folded = fold_path(path);
    std::string line = format_value_line(name, data);

    // Names match without regard to case, so writing "Path" replaces a stored "PATH".
    std::vector<Occurrence> found = find_value(hive, folded, fold_case(name));
    if (!found.empty()) {
        // An existing value keeps the spelling of its name, as in Windows.
        Occurrence last = found.back();
        // Only the last occurrence is rewritten; earlier duplicates are erased so the file keeps
        // one line for the value.
        std::string_view& existing = hive.keys[last.block].lines[last.line];
        existing = hive.own(format_value_line(parse_value_line(existing)->name, data));
        // The earlier occurrences all come before the last one, so erasing them does not disturb
        // the line just rewritten.
        erase_lines(hive, {found.begin(), found.end() - 1});
        mark_changed(hive, hive.keys[last.block]);
    } else {
        auto block = std::find_if(hive.keys.rbegin(), hive.keys.rend(),
                                  [&](const KeyBlock& b) { return b.folded == folded; });
        // A key with no block gets a new one at the end of the file; otherwise the value joins the
        // key's last block.
        if (block == hive.keys.rend()) {
            hive.keys.push_back(new_block(hive, path));
            hive.keys.back().lines.push_back(hive.own(line));
        } else {
            // Before the blank line that separates it from the next key.
            auto& lines = block->lines;
            auto at = lines.end();
            while (at != lines.begin() && trim_right(*(at - 1)).empty()) {
                --at;
            }
            lines.insert(at, hive.own(line));
            mark_changed(hive, *block);
        }
    }
    writer.commit();
}

} // namespace

// The environment variable, when set and non-empty, wins; a trailing '/' is added so both forms
// end the same way.
std::filesystem::path RegistryStore::default_folder() {
    const char* folder = std::getenv("DLN_REGISTRY_DIR");
    if (folder != nullptr && folder[0] != '\0') {
        return std::filesystem::path(with_trailing_slash(folder));
    }
    return std::filesystem::path(config_home() + "dustline-mod-manager/registry/");
}

RegistryStore::RegistryStore() : folder_(default_folder()) {}

RegistryStore::RegistryStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

// An empty key is the root, which exists even for roots without a file; for those any other key is
// absent.
bool RegistryStore::key_exists(RootKey root, std::string_view key) const {
    KeyPath relative = split_key(key);
    if (relative.empty()) {
        return true;
    }
    std::optional<Location> location = locate(root);
    if (!location) {
        return false;
    }
    // Also true for a key that only has subkeys, through ReadHive::has_key.
    return read_hive(folder_ / location->file)->has_key(fold_path(full_path(*location, key)));
}

std::optional<RegValue> RegistryStore::read(RootKey root, std::string_view key,
                                            std::string_view name) const {
    std::optional<Location> location = locate(root);
    if (!location) {
        return std::nullopt;
    }
    // Through value_in the last occurrence wins, and unreadable data comes back as a None value.
    return value_in(*read_hive(folder_ / location->file), full_path(*location, key), name);
}

std::optional<std::string> RegistryStore::read_string(RootKey root, std::string_view key,
                                                      std::string_view name) const {
    return string_of(read(root, key, name));
}

std::optional<std::uint32_t> RegistryStore::read_dword(RootKey root, std::string_view key,
                                                       std::string_view name) const {
    std::optional<RegValue> value = read(root, key, name);
    if (!value || value->type != RegType::Dword) {
        return std::nullopt;
    }
    return value->dword;
}

// Lists the next name below the key from every block under it, each once, keeping the spelling of
// the first block that has it.
std::vector<std::string> RegistryStore::subkeys(RootKey root, std::string_view key) const {
    std::optional<Location> location = locate(root);
    if (!location) {
        return {};
    }
    std::shared_ptr<const ReadHive> hive = read_hive(folder_ / location->file);
    KeyPath folded = fold_path(full_path(*location, key));
    std::vector<std::pair<std::string, std::string>> names; // folded, as written
    for (const KeyBlock& block : hive->file.keys) {
        if (block.folded.size() > folded.size() && starts_with(block.folded, folded)) {
            const std::string& child = block.folded[folded.size()];
            if (std::none_of(names.begin(), names.end(),
                             [&](const auto& known) { return known.first == child; })) {
                names.emplace_back(child, block.path[folded.size()]);
            }
        }
    }
    // Sorts by folded name, then by spelling, so the order does not depend on where keys stand in
    // the file.
    std::sort(names.begin(), names.end());
    std::vector<std::string> result;
    for (auto& name : names) {
        result.push_back(std::move(name.second));
    }
    return result;
}

// Names come in file order, each once, with the spelling of its first occurrence.
std::vector<std::string> RegistryStore::value_names(RootKey root, std::string_view key) const {
    std::optional<Location> location = locate(root);
    if (!location) {
        return {};
    }
    std::shared_ptr<const ReadHive> hive = read_hive(folder_ / location->file);
    std::vector<std::string> names;
    std::vector<std::string> folded_names;
    hive->for_each_block(fold_path(full_path(*location, key)), [&](std::size_t b) {
        for (std::string_view line : hive->file.keys[b].lines) {
            if (std::optional<ValueLine> value = parse_value_line(line)) {
                std::string folded_name = fold_case(value->name);
                if (std::find(folded_names.begin(), folded_names.end(), folded_name) ==
                    folded_names.end()) {
                    folded_names.push_back(folded_name);
                    names.push_back(value->name);
                }
            }
        }
    });
    return names;
}

void RegistryStore::write_string(RootKey root, std::string_view key, std::string_view name,
                                 std::string_view value) {
    // The text is escaped and quoted: a"b is written as "a\"b".
    set_value(folder_, root, key, name, "\"" + escape_wine(utf8_to_utf16(value), '"', '"') + "\"");
}

void RegistryStore::write_dword(RootKey root, std::string_view key, std::string_view name,
                                std::uint32_t value) {
    char buffer[24];
    // Always eight hex digits: 255 is written as dword:000000ff.
    std::snprintf(buffer, sizeof buffer, "dword:%08x", static_cast<unsigned>(value));
    set_value(folder_, root, key, name, buffer);
}

// Nothing is written when the key or any key below it exists already; the writer's destructor
// still releases the lock.
void RegistryStore::create_key(RootKey root, std::string_view key) {
    Location location = writable(root);
    HiveWriter writer(folder_, location.file);
    KeyPath path = full_path(location, key);
    // An empty path means the root of a root without prefix, which is never written as a block.
    if (path.empty() || any_at_or_below(writer.hive(), fold_path(path))) {
        return;
    }
    writer.hive().keys.push_back(new_block(writer.hive(), path));
    writer.commit();
}

// Removes every occurrence of the name in the key; false, with nothing written, when there is
// none.
bool RegistryStore::delete_value(RootKey root, std::string_view key, std::string_view name) {
    Location location = writable(root);
    HiveWriter writer(folder_, location.file);
    HiveFile& hive = writer.hive();
    std::vector<Occurrence> found =
        find_value(hive, fold_path(full_path(location, key)), fold_case(name));
    if (found.empty()) {
        return false;
    }
    // Keys that lose their last value keep their blocks, with a fresh header and time.
    erase_lines(hive, found);
    writer.commit();
    return true;
}

// Deletes the key and every key below it; false when nothing was at or below it.
bool RegistryStore::delete_key(RootKey root, std::string_view key) {
    Location location = writable(root);
    if (split_key(key).empty()) {
        return false; // a root is not deleted
    }
    HiveWriter writer(folder_, location.file);
    HiveFile& hive = writer.hive();
    KeyPath path = full_path(location, key);
    KeyPath folded = fold_path(path);
    // The parent keeps the spelling the file gives it.
    KeyPath parent;
    // The first block at or below the key supplies the parent's names as the file spells them;
    // path.size() - 1 names, so a ClassesRoot key's parent may be Software, Classes.
    for (const KeyBlock& block : hive.keys) {
        if (starts_with(block.folded, folded)) {
            parent.assign(block.path.begin(),
                          block.path.begin() + static_cast<std::ptrdiff_t>(path.size() - 1));
            break;
        }
    }
    // remove_if keeps the order of the other blocks, so the rest of the file is written back in
    // place.
    auto removed = std::remove_if(hive.keys.begin(), hive.keys.end(), [&](const KeyBlock& block) {
        return starts_with(block.folded, folded);
    });
    if (removed == hive.keys.end()) {
        return false;
    }
    hive.keys.erase(removed, hive.keys.end());
    // Wine lists only keys with values or without subkeys, so a parent known
    // only through the deleted key gets a line of its own to stay in place.
    if (!parent.empty() && !any_at_or_below(hive, fold_path(parent))) {
        // The parent gets its own block at the end of the file, with a fresh header and time.
        hive.keys.push_back(new_block(hive, parent));
    }
    writer.commit();
    return true;
}

// The text as read until the first question that needs it parsed.
struct RegistryFile::State {
    // text holds the file until hive_for hands it to HiveCache; before and after are the stamps
    // around the read, read_at when it began.
    std::string text;
    std::optional<FileStamp> before, after;
    std::int64_t read_at = 0;
    std::shared_ptr<const ReadHive> hive;
};

namespace {

// Whether a key can be in the text at all: its last name, when Wine writes it
// as it is (plain ASCII without '\\', '[' or ']'), must occur in the text
// without regard to case. A prefix's system.reg holds megabytes of keys; most
// questions are answered by this scan without parsing them.
bool may_hold(std::string_view text, const KeyPath& path) {
    if (path.empty()) {
        return true;
    }
    // Only the last name is searched for: it must appear in the header of any block of the key.
    std::string_view last = path.back();
    for (char c : last) {
        // Names with bytes Wine escapes may not appear in the text as written, so they are never
        // ruled out.
        if (static_cast<unsigned char>(c) >= 0x80 || c == '\\' || c == '[' || c == ']') {
            return true;
        }
    }
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; };
    auto hash = [&](char c) {
        return static_cast<std::size_t>(static_cast<unsigned char>(lower(c)));
    };
    auto equal = [&](char a, char b) { return lower(a) == lower(b); };
    // Lower-casing in both the hash and the comparison makes the search ignore ASCII case,
    // matching the folded comparison done after parsing.
    std::boyer_moore_horspool_searcher searcher(last.begin(), last.end(), hash, equal);
    return std::search(text.begin(), text.end(), searcher) != text.end();
}

} // namespace

// A settled cached parse of the file skips reading entirely; otherwise the text is read now and
// parsed only when a question needs it. Unlike read_hive, a missing or unreadable file throws.
RegistryFile::RegistryFile(const std::filesystem::path& file)
    : path_(file), state_(std::make_unique<State>()) {
    state_->before = stamp_of(file);
    if (state_->before) {
        state_->hive = HiveCache::instance().find(file, *state_->before);
    }
    // A cached parse may come from a file that was empty, so the header is checked here too.
    if (state_->hive) {
        if (!has_wine_header(*state_->hive->file.content)) {
            throw RegistryError("not a registry file: " + file.string());
        }
        return;
    }
    state_->read_at = now_ns();
    std::optional<std::string> content = read_file(file);
    if (!content) {
        throw RegistryError("cannot read registry file " + file.string());
    }
    if (!has_wine_header(*content)) {
        throw RegistryError("not a registry file: " + file.string());
    }
    // Stamped after the read, so HiveCache can see whether the file changed while it was read.
    state_->after = stamp_of(file);
    state_->text = std::move(*content);
}

RegistryFile::~RegistryFile() = default;
RegistryFile::RegistryFile(RegistryFile&&) noexcept = default;
RegistryFile& RegistryFile::operator=(RegistryFile&&) noexcept = default;

// Called from const methods: state_ is reached through a pointer, so the lazy parse can fill it
// in. Returns nullptr when the text cannot hold the key.
const ReadHive* RegistryFile::hive_for(std::string_view key) const {
    State& state = *state_;
    if (!state.hive) {
        // The text stays for later questions when this one is ruled out, so each question about a
        // different key scans again until one needs the parse.
        if (!may_hold(state.text, split_key(key))) {
            return nullptr;
        }
        state.hive = HiveCache::instance().parse(path_, state.before, state.read_at, state.after,
                                                 std::move(state.text));
        // The moved-from text is cleared so no second copy of the file is kept.
        state.text.clear();
    }
    return state.hive.get();
}

// The empty key always exists; for others a ruled-out key is absent.
bool RegistryFile::key_exists(std::string_view key) const {
    KeyPath path = split_key(key);
    const ReadHive* hive = hive_for(key);
    return path.empty() || (hive != nullptr && hive->has_key(fold_path(path)));
}

// Keys are used as given, without a root prefix: the file is addressed directly.
std::optional<RegValue> RegistryFile::read(std::string_view key, std::string_view name) const {
    const ReadHive* hive = hive_for(key);
    return hive == nullptr ? std::nullopt : value_in(*hive, split_key(key), name);
}

std::optional<std::string> RegistryFile::read_string(std::string_view key,
                                                     std::string_view name) const {
    return string_of(read(key, name));
}

// Accepts the long and short root names without regard to ASCII case, so "hklm" gives
// LocalMachine.
std::optional<RootKey> parse_root_key(std::string_view name) {
    static const std::pair<const char*, RootKey> names[] = {
        {"HKEY_LOCAL_MACHINE", RootKey::LocalMachine},
        {"HKLM", RootKey::LocalMachine},
        {"HKEY_CURRENT_USER", RootKey::CurrentUser},
        {"HKCU", RootKey::CurrentUser},
        {"HKEY_CLASSES_ROOT", RootKey::ClassesRoot},
        {"HKCR", RootKey::ClassesRoot},
        {"HKEY_USERS", RootKey::Users},
        {"HKU", RootKey::Users},
        {"HKEY_CURRENT_CONFIG", RootKey::CurrentConfig},
        {"HKCC", RootKey::CurrentConfig},
    };
    // The first name that matches decides; two names for each root, none shared between roots.
    for (const auto& [text, root] : names) {
        if (iequals(name, text)) {
            return root;
        }
    }
    return std::nullopt;
}

} // namespace dln::platform
