/*
 * Reads and edits INI files while keeping their layout. Every IniFile call loads the whole file
 * into a Document, which holds each line with its own line end plus a parse of it. Reads are
 * answered from that parse; writes edit the line list and save the file atomically. Nothing is
 * cached, so each call sees the file as it is now. Names match without regard to case, and lookups
 * use the first section of a name and the first matching key in it.
 */
#include "common/ini_file.h"

#include "common/text.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace dln {

namespace {

struct Line {
    std::string text;   // without its line end
    std::string ending; // "\r\n", "\n", "\r" or "" (last line without one)
};

enum class Kind { Other, Section, Entry };

struct Parsed {
    Kind kind = Kind::Other;
    std::string name;  // section name or key
    std::string value; // entry value (unquoted)
};

// Strips one pair of matching outer quotes, single or double; a lone quote or a mismatched pair
// stays.
std::string Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return std::string(value.substr(1, value.size() - 2));
    }
    return std::string(value);
}

} // namespace

std::string QuotedIniValue(std::string_view value) {
    // Reading trims a value and strips one pair of outer quotes. A value that would not survive
    // that, such as one with outer spaces, is wrapped in double quotes, which reading removes
    // again, giving back the exact value.
    if (Unquote(Trim(value)) == value) {
        return std::string(value);
    }
    return "\"" + std::string(value) + "\"";
}

namespace {

Parsed Parse(std::string_view raw) {
    Parsed p;
    std::string_view line = Trim(raw);
    // Blank lines and lines starting with ';' or '#' are kept but never matched.
    if (line.empty() || line.front() == ';' || line.front() == '#') {
        return p;
    }
    if (line.front() == '[') {
        std::size_t close = line.find(']');
        // A '[' without ']' is neither a section nor an entry; anything after the ']' is ignored.
        if (close == std::string_view::npos) {
            return p;
        }
        p.kind = Kind::Section;
        p.name = std::string(Trim(line.substr(1, close - 1)));
        return p;
    }
    std::size_t eq = line.find('=');
    // A line without '=' is kept as other text. The key ends at the first '=', so a value may
    // itself contain '='.
    if (eq == std::string_view::npos) {
        return p;
    }
    p.kind = Kind::Entry;
    p.name = std::string(Trim(line.substr(0, eq)));
    p.value = Unquote(Trim(line.substr(eq + 1)));
    return p;
}

class Document {
public:
    explicit Document(const std::filesystem::path& file) {
        // A missing or unreadable file reads as empty, so reads return defaults and a write
        // creates the file.
        std::string data = platform::read_file(file).value_or(std::string());
        std::size_t start = 0;
        // A leading three-byte marker is kept out of the parsed text and remembered, so Save can
        // write it back.
        if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            bom_ = true;
            start = 3;
        }
        while (start < data.size()) {
            std::size_t end = data.find_first_of("\r\n", start);
            Line line;
            if (end == std::string::npos) {
                line.text = data.substr(start);
                start = data.size();
            } else {
                line.text = data.substr(start, end - start);
                // A \r\n pair counts as one line end, and a lone \r or \n is one too, so mixed
                // endings are kept line by line. Text that ends with a line end yields no trailing
                // empty line.
                std::size_t len =
                    (data[end] == '\r' && end + 1 < data.size() && data[end + 1] == '\n') ? 2 : 1;
                line.ending = data.substr(end, len);
                start = end + len;
            }
            parsed_.push_back(Parse(line.text));
            lines_.push_back(std::move(line));
        }
    }

    // Index range [begin, end) of the first section of that name (header excluded).
    bool FindSection(std::string_view section, std::size_t& header, std::size_t& end) const {
        // Entries before the first header belong to no section and are never found.
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (parsed_[i].kind == Kind::Section && platform::iequals(parsed_[i].name, section)) {
                header = i;
                end = i + 1;
                // The body runs to the next header of any name, so a later section with the same
                // name forms a separate range.
                while (end < lines_.size() && parsed_[end].kind != Kind::Section) {
                    ++end;
                }
                return true;
            }
        }
        return false;
    }

    std::optional<std::size_t> FindKey(std::string_view section, std::string_view key) const {
        std::size_t header, end;
        if (!FindSection(section, header, end)) {
            return std::nullopt;
        }
        for (std::size_t i = header + 1; i < end; ++i) {
            if (parsed_[i].kind == Kind::Entry && platform::iequals(parsed_[i].name, key)) {
                return i;
            }
        }
        return std::nullopt;
    }

    void Insert(std::size_t at, std::string text) {
        // The line before a new one needs a line end of its own.
        if (at > 0 && lines_[at - 1].ending.empty()) {
            // Otherwise the new line would be saved joined onto a last line that had no line end.
            lines_[at - 1].ending = "\r\n";
        }
        parsed_.insert(parsed_.begin() + static_cast<std::ptrdiff_t>(at), Parse(text));
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at),
                      Line{std::move(text), "\r\n"});
    }

    void Replace(std::size_t at, std::string text) {
        parsed_[at] = Parse(text);
        lines_[at].text = std::move(text);
        lines_[at].ending = "\r\n";
    }

    void Erase(std::size_t begin, std::size_t end) {
        lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(begin),
                     lines_.begin() + static_cast<std::ptrdiff_t>(end));
        parsed_.erase(parsed_.begin() + static_cast<std::ptrdiff_t>(begin),
                      parsed_.begin() + static_cast<std::ptrdiff_t>(end));
    }

    void Save(const std::filesystem::path& file) const {
        std::string data = bom_ ? "\xEF\xBB\xBF" : "";
        for (const Line& line : lines_) {
            data += line.text;
            data += line.ending;
        }
        try {
            platform::write_file_atomic(file, data);
        } catch (const platform::FileError& e) {
            // File errors surface as IniError, so callers handle a single exception type.
            throw IniError(e.what());
        }
    }

    const std::vector<Parsed>& Entries() const { return parsed_; }
    std::size_t Size() const { return lines_.size(); }

private:
    bool bom_ = false;
    // lines_ and parsed_ always have the same length, and one index refers to the same line in
    // both; each edit changes both.
    std::vector<Line> lines_;
    std::vector<Parsed> parsed_;
};

} // namespace

void IniFile::CheckEntry(std::string_view section, std::string_view key, std::string_view value) {
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        throw IniError("a line break cannot be stored in an INI file");
    }
    // A ']' would end the header early when read back, and an empty name could never be found.
    if (section.find(']') != std::string_view::npos || Trim(section).empty()) {
        throw IniError("invalid section name \"" + std::string(section) + "\"");
    }
    std::string_view k = Trim(key);
    // An '=' would split the key, and a key starting with '[', ';' or '#' would read back as a
    // section or a comment.
    if (k.empty() || key.find('=') != std::string_view::npos || k.front() == '[' ||
        k.front() == ';' || k.front() == '#') {
        throw IniError("invalid key name \"" + std::string(key) + "\"");
    }
}

// Loads the file afresh on each call and searches only the first section of that name.
std::optional<std::string> IniFile::Find(std::string_view section, std::string_view key) const {
    Document doc(file_);
    if (auto at = doc.FindKey(section, key)) {
        return doc.Entries()[*at].value;
    }
    return std::nullopt;
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view default_value) const {
    return Find(section, key).value_or(std::string(default_value));
}

std::int32_t IniFile::ReadInteger(std::string_view section, std::string_view key,
                                  std::int32_t default_value) const {
    auto value = Find(section, key);
    if (!value) {
        return default_value;
    }
    // A value that is not an integer gives the default, just as a missing key does.
    return TryStrToInt(*value).value_or(default_value);
}

bool IniFile::ReadBool(std::string_view section, std::string_view key, bool default_value) const {
    auto value = Find(section, key);
    if (!value || value->empty()) {
        return default_value;
    }
    // Only a leading '1' means true, so true or 2 read as false; an empty value gives the default.
    return value->front() == '1';
}

bool IniFile::SectionExists(std::string_view section) const {
    Document doc(file_);
    std::size_t header, end;
    return doc.FindSection(section, header, end);
}

bool IniFile::ValueExists(std::string_view section, std::string_view key) const {
    return Find(section, key).has_value();
}

std::vector<std::string> IniFile::ReadSections() const {
    Document doc(file_);
    std::vector<std::string> names;
    for (const Parsed& p : doc.Entries()) {
        if (p.kind != Kind::Section) {
            continue;
        }
        bool seen = false;
        // Names are deduplicated without regard to case, keeping the spelling met first.
        for (const std::string& n : names) {
            seen = seen || platform::iequals(n, p.name);
        }
        if (!seen) {
            names.push_back(p.name);
        }
    }
    return names;
}

std::vector<std::string> IniFile::ReadSection(std::string_view section) const {
    Document doc(file_);
    std::vector<std::string> keys;
    std::size_t header, end;
    if (doc.FindSection(section, header, end)) {
        // Keys come in file order from the first section only, and a repeated key is listed each
        // time it appears.
        for (std::size_t i = header + 1; i < end; ++i) {
            if (doc.Entries()[i].kind == Kind::Entry) {
                keys.push_back(doc.Entries()[i].name);
            }
        }
    }
    return keys;
}

void IniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // The check runs first, so an invalid name or value throws before the file is read or written.
    CheckEntry(section, key, value);
    Document doc(file_);
    // The key is trimmed but the value is stored as given. Outer spaces or quotes are lost on
    // reading unless the caller has passed the value through QuotedIniValue.
    std::string line = std::string(Trim(key)) + "=" + std::string(value);
    // An existing key is rewritten in place and keeps its position.
    if (auto at = doc.FindKey(section, key)) {
        doc.Replace(*at, std::move(line));
    } else {
        std::size_t header, end;
        if (doc.FindSection(section, header, end)) {
            // After the section's last entry; comments and blank lines below it stay below.
            std::size_t at_line = header + 1;
            // An empty section gets the new entry right after its header.
            for (std::size_t i = header + 1; i < end; ++i) {
                if (doc.Entries()[i].kind == Kind::Entry) {
                    at_line = i + 1;
                }
            }
            doc.Insert(at_line, std::move(line));
        } else {
            // When no section of that name exists, a header with the trimmed name and then the
            // entry go at the end of the file.
            doc.Insert(doc.Size(), "[" + std::string(Trim(section)) + "]");
            doc.Insert(doc.Size(), std::move(line));
        }
    }
    doc.Save(file_);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::DeleteKey(std::string_view section, std::string_view key) {
    Document doc(file_);
    if (auto at = doc.FindKey(section, key)) {
        // Only the first matching key of the first section is removed, and the file is saved only
        // when one was found.
        doc.Erase(*at, *at + 1);
        doc.Save(file_);
    }
}

void IniFile::EraseSection(std::string_view section) {
    Document doc(file_);
    std::size_t header, end;
    bool changed = false;
    // The loop is needed because FindSection returns only the first match. Every section of that
    // name goes, with its comments and blank lines, and the file is left untouched when there was
    // none.
    while (doc.FindSection(section, header, end)) {
        doc.Erase(header, end);
        changed = true;
    }
    if (changed) {
        doc.Save(file_);
    }
}

} // namespace dln
