/*
 * Reads a version string table from an executable file, trying a dedicated ELF section first and
 * then a PE version resource. FileReader bounds every read by the size of a regular file, and
 * Bytes decodes integers from those buffers, giving 0 out of range. For ELF, elf_version_record
 * locates the .dln_version section and parses key=value lines after a magic header. For PE,
 * pe_version_resource walks the headers, the section table and the three-level resource tree to
 * the version data. parse_version_resource then walks its VS_VERSIONINFO blocks to find the
 * translation and fill VersionInfo from the matching string table.
 */
#include "platform/file_version.h"

#include "platform/paths.h"
#include "platform/unicode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace dln::platform {

namespace {

// Every read goes through this: a range that does not lie wholly inside the
// file is refused, and no read is larger than the caller's bound.
class FileReader {
public:
    // A file that cannot be opened or stat'ed, or that is not a regular file, keeps size 0, so
    // read_version_info refuses it before any parsing.
    explicit FileReader(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (fd_ >= 0 && ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<std::uint64_t>(st.st_size);
        }
    }
    ~FileReader() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;

    std::uint64_t size() const { return size_; }

    // Refuses the range unless the file is open and offset + length fits the size; the test is
    // written as length > size - offset so the sum cannot overflow. pread is repeated over short
    // reads and retried on EINTR. An early end of file (n == 0) or any other error fails and
    // leaves out partly filled.
    bool read(std::uint64_t offset, std::uint64_t length, std::string& out) const {
        if (fd_ < 0 || offset > size_ || length > size_ - offset) {
            return false;
        }
        out.assign(static_cast<std::size_t>(length), '\0');
        std::size_t done = 0;
        while (done < out.size()) {
            ssize_t n = ::pread(fd_, out.data() + done, out.size() - done,
                                static_cast<off_t>(offset + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Little- or big-endian integers at an offset of a buffer; 0 past its end,
// callers check sizes before they rely on a value.
struct Bytes {
    std::string_view data;
    bool big_endian = false;

    // Same overflow-free range test as FileReader::read.
    bool has(std::uint64_t offset, std::uint64_t length) const {
        return offset <= data.size() && length <= data.size() - offset;
    }
    // Builds the value from the most significant byte down. For little-endian input the index runs
    // from width - 1 to 0, so the bytes 34 12 read at width 2 give 0x1234.
    std::uint64_t uint(std::uint64_t offset, int width) const {
        if (!has(offset, static_cast<std::uint64_t>(width))) {
            return 0;
        }
        std::uint64_t value = 0;
        for (int i = 0; i < width; ++i) {
            int index = big_endian ? i : width - 1 - i;
            value = (value << 8) |
                    static_cast<unsigned char>(data[static_cast<std::size_t>(offset) + index]);
        }
        return value;
    }
    std::uint16_t u16(std::uint64_t offset) const {
        return static_cast<std::uint16_t>(uint(offset, 2));
    }
    std::uint32_t u32(std::uint64_t offset) const {
        return static_cast<std::uint32_t>(uint(offset, 4));
    }
    std::uint64_t u64(std::uint64_t offset) const { return uint(offset, 8); }
};

// Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16.
std::uint64_t align4(std::uint64_t value) {
    return (value + 3) & ~std::uint64_t{3};
}

// ---- PE -------------------------------------------------------------------

constexpr std::uint32_t rt_version = 16;
constexpr std::uint64_t max_entries = 0x20000;     // both 16-bit entry counts together
constexpr std::uint64_t max_version_size = 0xFFFF; // wLength is 16 bits

// One section table entry: where the section lies in memory (RVA and size) and where its bytes lie
// in the file.
struct Section {
    std::uint64_t virtual_address;
    std::uint64_t virtual_size;
    std::uint64_t raw_offset;
    std::uint64_t raw_size;
};

// File offset of [rva, rva + length) when it lies inside one section's raw data.
std::optional<std::uint64_t> rva_to_offset(const std::vector<Section>& sections, std::uint64_t rva,
                                           std::uint64_t length) {
    // Takes the first section whose raw file data holds the whole range. The test uses raw_size,
    // not virtual_size, so a range in a section's memory-only tail is refused.
    for (const Section& section : sections) {
        if (rva < section.virtual_address) {
            continue;
        }
        std::uint64_t delta = rva - section.virtual_address;
        if (delta <= section.raw_size && length <= section.raw_size - delta) {
            return section.raw_offset + delta;
        }
    }
    return std::nullopt;
}

// One directory of the resource tree; the entry wanted is either the one with
// the given numeric id or, without an id, the first.
struct DirectoryEntry {
    std::uint32_t offset;
    bool is_directory;
};

// Reads the 16-byte directory header, which has the named and id entry counts at offsets 12 and
// 14, and then the 8-byte entries that follow it. With an id, only the id entries are read, and
// the first whose name equals id with the high bit clear wins. Without an id, only the very first
// entry is read. In the target, the high bit marks a subdirectory and the rest is an offset from
// the resource root.
std::optional<DirectoryEntry> pick_entry(const FileReader& file, std::uint64_t directory_offset,
                                         std::optional<std::uint32_t> id) {
    std::string header;
    if (!file.read(directory_offset, 16, header)) {
        return std::nullopt;
    }
    Bytes h{header};
    std::uint64_t named = h.u16(12);
    std::uint64_t ids = h.u16(14);
    // The cap limits the entries read to 0x20000 * 8 bytes, 1 MiB, whatever the counts claim.
    std::uint64_t count = std::min(named + ids, max_entries);
    if (count == 0) {
        return std::nullopt;
    }
    // Named entries come first; a numeric id is searched only among the id entries.
    std::uint64_t first = id ? named : 0;
    std::uint64_t wanted = id ? ids : 1;
    if (wanted == 0) {
        return std::nullopt;
    }
    std::string entries;
    // Reads only the wanted entries that lie inside the capped count; when first >= available, the
    // id entries lie wholly beyond the cap.
    std::uint64_t available = std::min(first + wanted, count);
    if (first >= available ||
        !file.read(directory_offset + 16 + first * 8, (available - first) * 8, entries)) {
        return std::nullopt;
    }
    Bytes e{entries};
    for (std::uint64_t i = 0; i + 8 <= entries.size(); i += 8) {
        std::uint32_t name = e.u32(i);
        std::uint32_t target = e.u32(i + 4);
        if (id && ((name & 0x80000000u) != 0 || name != *id)) {
            continue;
        }
        return DirectoryEntry{target & 0x7FFFFFFFu, (target & 0x80000000u) != 0};
    }
    return std::nullopt;
}

// Returns the raw bytes of the version resource, or nullopt as soon as any header, table or tree
// step fails its check.
std::optional<std::string> pe_version_resource(const FileReader& file) {
    std::string dos;
    if (!file.read(0, 64, dos) || dos[0] != 'M' || dos[1] != 'Z') {
        return std::nullopt;
    }
    // The 32-bit value at 0x3C in the DOS header is the file offset of the "PE\0\0" signature,
    // which the 20-byte COFF header follows.
    std::uint64_t pe = Bytes{dos}.u32(0x3C);
    std::string coff;
    if (!file.read(pe, 24, coff) || coff.compare(0, 4, std::string("PE\0\0", 4)) != 0) {
        return std::nullopt;
    }
    Bytes c{coff};
    // Offsets count from the signature, so 6 and 20 are the section count and the optional header
    // size.
    std::uint64_t section_count = c.u16(6);
    std::uint64_t optional_size = c.u16(20);
    std::uint64_t optional_offset = pe + 24;
    std::string optional;
    if (section_count == 0 || !file.read(optional_offset, optional_size, optional)) {
        return std::nullopt;
    }
    Bytes o{optional};
    std::uint64_t directories_at;
    std::uint64_t count_at;
    // The optional header magic selects the layout; the directory count and the directory array
    // sit 16 bytes later in PE32+.
    switch (o.u16(0)) {
    case 0x10B: // PE32
        count_at = 92;
        directories_at = 96;
        break;
    case 0x20B: // PE32+
        count_at = 108;
        directories_at = 112;
        break;
    default:
        return std::nullopt;
    }
    // The resource table is data directory 2.
    std::uint64_t resource_entry = directories_at + 2 * 8;
    // The count must be at least 3 for directory 2 to exist, and that directory's 8-byte entry
    // must lie inside the optional header.
    if (!o.has(count_at, 4) || o.u32(count_at) <= 2 || !o.has(resource_entry, 8)) {
        return std::nullopt;
    }
    std::uint64_t resource_rva = o.u32(resource_entry);
    if (resource_rva == 0) {
        return std::nullopt;
    }

    std::string table;
    // The section table follows the optional header at 40 bytes per entry. Fields are read from
    // offsets 12, 8, 20 and 16 to match Section's order: address, virtual size, raw offset, raw
    // size.
    if (!file.read(optional_offset + optional_size, section_count * 40, table)) {
        return std::nullopt;
    }
    Bytes t{table};
    std::vector<Section> sections;
    for (std::uint64_t i = 0; i < section_count; ++i) {
        std::uint64_t at = i * 40;
        sections.push_back({t.u32(at + 12), t.u32(at + 8), t.u32(at + 20), t.u32(at + 16)});
    }
    // Offsets inside the resource tree are relative to the root, so each later step adds them to
    // this file offset.
    std::optional<std::uint64_t> root = rva_to_offset(sections, resource_rva, 16);
    if (!root) {
        return std::nullopt;
    }
    // The tree has exactly three levels (type, name, language); walking a
    // fixed number of steps means a directory pointing at itself cannot loop.
    std::optional<DirectoryEntry> type = pick_entry(file, *root, rt_version);
    if (!type || !type->is_directory) {
        return std::nullopt;
    }
    std::optional<DirectoryEntry> name = pick_entry(file, *root + type->offset, std::nullopt);
    if (!name || !name->is_directory) {
        return std::nullopt;
    }
    // The type and name levels must point to subdirectories, and the language level must end at a
    // data entry; anything else refuses the file.
    std::optional<DirectoryEntry> language = pick_entry(file, *root + name->offset, std::nullopt);
    if (!language || language->is_directory) {
        return std::nullopt;
    }
    std::string data_entry;
    // A data entry holds the data's RVA at offset 0 and its size at 4. The size is capped at
    // 0xFFFF and must be at least 6 bytes, one block header.
    if (!file.read(*root + language->offset, 16, data_entry)) {
        return std::nullopt;
    }
    Bytes d{data_entry};
    std::uint64_t data_rva = d.u32(0);
    std::uint64_t data_size = std::min<std::uint64_t>(d.u32(4), max_version_size);
    std::optional<std::uint64_t> data_offset = rva_to_offset(sections, data_rva, data_size);
    std::string resource;
    if (!data_offset || data_size < 6 || !file.read(*data_offset, data_size, resource)) {
        return std::nullopt;
    }
    return resource;
}

// One node of the VS_VERSIONINFO tree: wLength, wValueLength, wType, a
// NUL-terminated UTF-16 key, the value and the children, each 32-bit aligned.
struct Block {
    std::u16string key;
    std::uint64_t value_offset = 0;
    std::uint64_t value_size = 0; // bytes, cut to the block
    // Set when wType is 1; then wValueLength counts 16-bit characters, so a 5-character value
    // takes 10 bytes.
    bool text = false;
    // Where the child blocks begin: the aligned end of the value, never past end.
    std::uint64_t children = 0;
    // One past the block's last byte: offset plus wLength.
    std::uint64_t end = 0;
};

// The block at offset, which must lie inside [offset, limit); nullopt for a
// length that is too small (it could not advance) or too large.
std::optional<Block> read_block(const Bytes& data, std::uint64_t offset, std::uint64_t limit) {
    if (offset >= limit || !data.has(offset, 6)) {
        return std::nullopt;
    }
    // The header is wLength at +0, wValueLength at +2 and wType at +4; a length under 6 could not
    // advance the walk, and a length over limit would leave the parent.
    std::uint64_t length = data.u16(offset);
    if (length < 6 || length > limit - offset) {
        return std::nullopt;
    }
    Block block;
    block.end = offset + length;
    std::uint64_t value_length = data.u16(offset + 2);
    block.text = data.u16(offset + 4) == 1;
    std::uint64_t pos = offset + 6;
    // Reads the key up to its NUL terminator; a key with no terminator inside the block rejects
    // the whole block.
    while (true) {
        if (pos + 2 > block.end) {
            return std::nullopt;
        }
        char16_t c = data.u16(pos);
        pos += 2;
        if (c == 0) {
            break;
        }
        block.key += c;
    }
    // Value and child offsets are clamped to end, so a header that claims too long a value still
    // yields a shorter block inside its bounds.
    block.value_offset = std::min(align4(pos), block.end);
    block.value_size =
        std::min(block.text ? value_length * 2 : value_length, block.end - block.value_offset);
    block.children = std::min(align4(block.value_offset + block.value_size), block.end);
    return block;
}

// Visits children in order until visit returns false, a child is malformed, or fewer than 6 bytes
// remain. Each next child starts at the previous child's end rounded up to 4.
template <typename Visit> void for_each_child(const Bytes& data, const Block& parent, Visit visit) {
    std::uint64_t pos = parent.children;
    // Each child is at least 6 bytes long, so this ends within 64 KiB / 8 steps.
    while (pos + 6 <= parent.end) {
        std::optional<Block> child = read_block(data, pos, parent.end);
        if (!child) {
            return;
        }
        if (!visit(*child)) {
            return;
        }
        pos = align4(child->end);
    }
}

// Keys are compared without regard to letter case after conversion to UTF-8.
bool key_is(const std::u16string& key, std::string_view wanted) {
    return iequals(utf16_to_utf8(key), wanted);
}

// Reads UTF-16 units up to the first NUL or the end of value_size; an odd trailing byte is
// ignored.
std::string block_text(const Bytes& data, const Block& block) {
    std::u16string text;
    for (std::uint64_t i = 0; i + 2 <= block.value_size; i += 2) {
        char16_t c = data.u16(block.value_offset + i);
        if (c == 0) {
            break;
        }
        text += c;
    }
    return utf16_to_utf8(text);
}

// Makes two passes over the root's children. The first reads the Translation value under
// VarFileInfo for the language and code page. The second reads the StringFileInfo table whose key
// is those two values in hex. Without a Translation the result has no strings but is still
// returned rather than nullopt.
std::optional<VersionInfo> parse_version_resource(std::string_view resource) {
    Bytes data{resource};
    std::optional<Block> root = read_block(data, 0, resource.size());
    if (!root || !key_is(root->key, "VS_VERSION_INFO")) {
        return std::nullopt;
    }
    VersionInfo info;
    bool translated = false;
    for_each_child(data, *root, [&](const Block& child) {
        if (key_is(child.key, "VarFileInfo")) {
            for_each_child(data, child, [&](const Block& var) {
                if (key_is(var.key, "Translation") && var.value_size >= 4) {
                    // Only the first language and code-page pair is used: returning false ends the
                    // inner walk, and the outer walk ends because translated is now set.
                    info.language = data.u16(var.value_offset);
                    info.code_page = data.u16(var.value_offset + 2);
                    translated = true;
                    return false;
                }
                return true;
            });
        }
        return !translated;
    });
    if (!translated) {
        return info;
    }
    char table_name[9];
    // Eight uppercase hex digits, language first: language 0x12 with code page 0x3AB gives
    // "001203AB".
    std::snprintf(table_name, sizeof table_name, "%04X%04X", info.language, info.code_page);
    bool found = false;
    for_each_child(data, *root, [&](const Block& child) {
        if (key_is(child.key, "StringFileInfo")) {
            for_each_child(data, child, [&](const Block& table) {
                if (!key_is(table.key, table_name)) {
                    return true;
                }
                for_each_child(data, table, [&](const Block& entry) {
                    // Every entry of the matching table is kept in order, duplicates included;
                    // VersionInfo::get returns the first match.
                    info.strings.emplace_back(utf16_to_utf8(entry.key), block_text(data, entry));
                    return true;
                });
                found = true;
                return false;
            });
        }
        return !found;
    });
    return info;
}

// ---- ELF ------------------------------------------------------------------

constexpr std::uint64_t max_record_size = 0x10000;

// Checks the ELF identification, reads the section header table's location from the
// class-dependent header layout, and looks up each section's name in the name table. The first
// section named exactly .dln_version supplies the record.
std::optional<VersionInfo> elf_version_record(const FileReader& file) {
    std::string ident;
    // A 32-bit file may be shorter than 64 bytes, so a 52-byte read is tried when the longer one
    // fails.
    if (!file.read(0, 64, ident) && !file.read(0, 52, ident)) {
        return std::nullopt;
    }
    if (ident.compare(0, 4,
                      "\x7F"
                      "ELF") != 0) {
        return std::nullopt;
    }
    // ident[4] is the class (1 = 32-bit, 2 = 64-bit) and ident[5] the data encoding (1 =
    // little-endian, 2 = big-endian).
    const bool wide = ident[4] == 2;
    if ((ident[4] != 1 && !wide) || (ident[5] != 1 && ident[5] != 2)) {
        return std::nullopt;
    }
    Bytes h{ident, ident[5] == 2};
    // The section header offset, entry size, entry count and name-table index lie at offsets that
    // differ by class.
    std::uint64_t section_offset = wide ? h.u64(0x28) : h.u32(0x20);
    std::uint64_t entry_size = h.u16(wide ? 0x3A : 0x2E);
    std::uint64_t count = h.u16(wide ? 0x3C : 0x30);
    std::uint64_t names_index = h.u16(wide ? 0x3E : 0x32);
    // Each entry is read at the standard header size, so entry_size must be at least that large
    // for the fields read to belong to one entry.
    const std::uint64_t minimum_entry = wide ? 64 : 40;
    if (section_offset == 0 || entry_size < minimum_entry) {
        return std::nullopt;
    }
    auto section = [&](std::uint64_t index, std::string& out) {
        // Indexes above 0xFFFFFF are refused, so the loop below ends there even when section 0
        // supplies a huge count.
        if (index > 0xFFFFFFu) {
            return false;
        }
        return file.read(section_offset + index * entry_size, minimum_entry, out);
    };
    // More than 0xFF00 sections, or a name table index beyond that, are stored
    // in section 0.
    std::string first;
    if (!section(0, first)) {
        return std::nullopt;
    }
    Bytes s0{first, h.big_endian};
    if (count == 0) {
        count = wide ? s0.u64(0x20) : s0.u32(0x14);
    }
    if (names_index == 0xFFFF) {
        names_index = s0.u32(wide ? 0x28 : 0x18);
    }
    // Gets a section's file offset and size at the width of the file's class.
    auto content = [&](const Bytes& entry, std::uint64_t& offset, std::uint64_t& size) {
        offset = wide ? entry.u64(0x18) : entry.u32(0x10);
        size = wide ? entry.u64(0x20) : entry.u32(0x14);
    };
    std::string names_header;
    if (names_index >= count || !section(names_index, names_header)) {
        return std::nullopt;
    }
    std::uint64_t names_offset;
    std::uint64_t names_size;
    content(Bytes{names_header, h.big_endian}, names_offset, names_size);

    constexpr std::string_view wanted = ".dln_version";
    // Section 0 is the reserved null entry, so the search starts at 1.
    for (std::uint64_t i = 1; i < count; ++i) {
        std::string entry;
        if (!section(i, entry)) {
            return std::nullopt; // the table runs past the end of the file
        }
        Bytes e{entry, h.big_endian};
        std::uint64_t name = e.u32(0);
        std::string text;
        // Skips sections without file contents and sections whose name is not exactly .dln_version
        // followed by NUL. Reading one byte more than the name, cut at the end of the name table,
        // lets the NUL check reject longer names with the same prefix.
        if (e.u32(4) == 8 /* SHT_NOBITS */ || name >= names_size ||
            !file.read(names_offset + name,
                       std::min<std::uint64_t>(wanted.size() + 1, names_size - name), text) ||
            text.size() != wanted.size() + 1 || text.compare(0, wanted.size(), wanted) != 0 ||
            text.back() != '\0') {
            continue;
        }
        std::uint64_t offset;
        std::uint64_t size;
        content(e, offset, size);
        std::string record;
        // The record is read up to 64 KiB and cut at its first NUL. A failed read or a missing
        // magic ends the search instead of trying a later section.
        if (!file.read(offset, std::min(size, max_record_size), record)) {
            return std::nullopt;
        }
        record = record.substr(0, record.find('\0'));
        constexpr std::string_view magic = "DLNVERSION\n";
        if (!record.starts_with(magic)) {
            return std::nullopt;
        }
        VersionInfo info;
        std::string_view rest = std::string_view(record).substr(magic.size());
        // Each line after the magic is key=value, split at the first '=', so a=b=c gives key a and
        // value b=c. Lines without '=' or with an empty key are skipped, and a last line without a
        // newline still counts.
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            std::size_t equals = line.find('=');
            if (equals != std::string_view::npos && equals > 0) {
                info.strings.emplace_back(line.substr(0, equals), line.substr(equals + 1));
            }
        }
        return info;
    }
    return std::nullopt;
}

} // namespace

// Finds the first entry whose name matches key regardless of letter case; an empty string means no
// entry matched.
std::string VersionInfo::get(const std::string& key) const {
    for (const auto& [name, value] : strings) {
        if (iequals(name, key)) {
            return value;
        }
    }
    return {};
}

// Files shorter than 4 bytes are refused at once. An ELF record takes precedence, and only
// otherwise is the file parsed as PE.
std::optional<VersionInfo> read_version_info(const std::string& path) {
    FileReader file(path);
    if (file.size() < 4) {
        return std::nullopt;
    }
    if (std::optional<VersionInfo> elf = elf_version_record(file)) {
        return elf;
    }
    std::optional<std::string> resource = pe_version_resource(file);
    if (!resource) {
        return std::nullopt;
    }
    return parse_version_resource(*resource);
}

// Gives an empty string both when no version info is found and when it has no FileVersion entry.
std::string read_file_version(const std::string& path) {
    std::optional<VersionInfo> info = read_version_info(path);
    return info ? info->get("FileVersion") : std::string();
}

} // namespace dln::platform
