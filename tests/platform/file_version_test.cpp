/*
 * Tests reading version records from program files using files built byte by byte in memory. block
 * and version_resource assemble a VS_VERSIONINFO tree. build_pe wraps that tree in a minimal PE
 * image with one .rsrc section and a three-level resource directory, and records where each field
 * sits so tests can break it. build_elf makes a minimal ELF whose .dln_version section holds text
 * lines. Each test writes an intact, truncated or patched copy to a temporary file and expects
 * either the right strings or an empty result.
 */
#include "platform/file_version.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace dln::platform {
namespace {

using testing::TempDir;
using Bytes = std::string;

// Stores the low 16 bits of v at b[at] and the next 8 bits at b[at + 1], in little-endian order.
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, so the 32 bits are little-endian too.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}
// Rounds the size up to a multiple of 4 with zero bytes, so 13 becomes 16 and 16 stays 16.
void pad4(Bytes& b) {
    b.resize((b.size() + 3) & ~std::size_t{3}, '\0');
}

// Each ASCII character becomes one UTF-16LE unit, followed by a two-byte terminator, so "ab"
// becomes 6 bytes.
Bytes utf16z(const std::string& ascii) {
    Bytes out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out + std::string(2, '\0');
}

// One VS_VERSIONINFO node: header, key, value and children, 32-bit aligned.
Bytes block(const std::string& key, const Bytes& value, std::uint16_t value_length, bool text,
            const std::vector<Bytes>& children = {}) {
    // The six header bytes are filled in last, once the size covers key, padding, value and
    // children. They hold the total length, the value length, and 1 for text or 0 for binary.
    Bytes b(6, '\0');
    b += utf16z(key);
    pad4(b);
    // The value itself is not padded after; each child is padded before it is appended.
    b += value;
    for (const Bytes& child : children) {
        pad4(b);
        b += child;
    }
    put16(b, 0, static_cast<std::uint32_t>(b.size()));
    // Text values count UTF-16 units including the terminator, so "QOX" gives 4. Binary values
    // count bytes.
    put16(b, 2, value_length);
    put16(b, 4, text ? 1 : 0);
    return b;
}

struct VersionSpec {
    std::optional<std::pair<std::uint16_t, std::uint16_t>> translation{{0x0419, 0x04E3}};
    // The table name is the translation pair in hex, language then code page, so the defaults
    // agree.
    std::string table = "041904E3";
    std::vector<std::pair<std::string, std::string>> strings{{"CompanyName", "QOX"},
                                                             {"FileVersion", "1.4.0.120"}};
};

Bytes version_resource(const VersionSpec& spec) {
    std::vector<Bytes> entries;
    for (const auto& [name, value] : spec.strings) {
        entries.push_back(
            block(name, utf16z(value), static_cast<std::uint16_t>(value.size() + 1), true));
    }
    // The tree is VS_VERSION_INFO, then StringFileInfo, then one table, then the strings. A
    // VarFileInfo branch holding Translation is added only when a translation is set.
    std::vector<Bytes> root_children{
        block("StringFileInfo", "", 0, true, {block(spec.table, "", 0, true, entries)})};
    if (spec.translation) {
        Bytes pair(4, '\0');
        put16(pair, 0, spec.translation->first);
        put16(pair, 2, spec.translation->second);
        root_children.push_back(
            block("VarFileInfo", "", 0, true, {block("Translation", pair, 4, false)}));
    }
    // Only the first 32-bit word of the 52-byte fixed part is set; the rest stays zero.
    Bytes fixed(52, '\0');
    put32(fixed, 0, 0xFEEF04BD);
    return block("VS_VERSION_INFO", fixed, 52, false, root_children);
}

// Where the interesting fields of a built PE file are, for tests that break them.
struct PeFile {
    Bytes bytes;
    std::size_t pe_offset_field = 0x3C;
    std::size_t section_count_field = 0;
    std::size_t resource_directory_field = 0;
    std::size_t rsrc = 0;       // file offset of the resource section
    std::size_t type_entry = 0; // root directory's RT_VERSION entry
    std::size_t name_entry = 0;
    std::size_t language_entry = 0;
    std::size_t data_entry = 0;
    std::size_t version = 0; // file offset of VS_VERSIONINFO
};

PeFile build_pe(const Bytes& resource, bool pe32plus = false) {
    PeFile pe;
    // The PE32+ optional header is 16 bytes longer than the PE32 one.
    const std::size_t optional_size = pe32plus ? 240 : 224;
    // The section table follows the 4-byte signature, the 20-byte file header and the optional
    // header.
    const std::size_t section_table = 0x40 + 24 + optional_size;
    // The resource section sits at file offset 0x200 and is mapped at RVA 0x1000, so RVA 0x1000 +
    // n is file offset 0x200 + n.
    pe.rsrc = 0x200;
    const std::uint32_t rva = 0x1000;
    Bytes& b = pe.bytes;
    b.assign(pe.rsrc, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    // The PE header offset points at 0x40, right after the DOS header.
    put32(b, 0x3C, 0x40);
    std::memcpy(b.data() + 0x40, "PE\0\0", 4);
    put16(b, 0x44, pe32plus ? 0x8664 : 0x14C);
    pe.section_count_field = 0x46;
    put16(b, 0x46, 1);
    put16(b, 0x54, static_cast<std::uint32_t>(optional_size));
    const std::size_t optional = 0x58;
    put16(b, optional, pe32plus ? 0x20B : 0x10B);
    // There are 16 data directories, and their count is stored 4 bytes before the first. The
    // resource directory is the third 8-byte entry, at +16.
    put32(b, optional + (pe32plus ? 108 : 92), 16);
    pe.resource_directory_field = optional + (pe32plus ? 112 : 96) + 16;

    // Resource tree: type 16 -> name 1 -> language 0x419 -> data entry -> data.
    Bytes r(0x58, '\0');
    // Each directory is 16 bytes with its id-entry count at 0x0E, followed by one 8-byte entry.
    // The chain is root at 0x00, then 0x18, then 0x30, each link marked by the high bit as a
    // subdirectory, then the data entry at 0x48 with no high bit.
    put16(r, 0x0E, 1);
    put32(r, 0x10, 16);
    put32(r, 0x14, 0x80000000u | 0x18);
    put16(r, 0x18 + 0x0E, 1);
    put32(r, 0x18 + 0x10, 1);
    put32(r, 0x18 + 0x14, 0x80000000u | 0x30);
    put16(r, 0x30 + 0x0E, 1);
    put32(r, 0x30 + 0x10, 0x419);
    put32(r, 0x30 + 0x14, 0x48);
    // The data RVA points at 0x58 in the section, where the resource is appended right after the
    // directories.
    put32(r, 0x48, rva + 0x58);
    put32(r, 0x4C, static_cast<std::uint32_t>(resource.size()));
    r += resource;
    pad4(r);
    pe.type_entry = pe.rsrc + 0x10;
    pe.name_entry = pe.rsrc + 0x18 + 0x10;
    pe.language_entry = pe.rsrc + 0x30 + 0x10;
    pe.data_entry = pe.rsrc + 0x48;
    pe.version = pe.rsrc + 0x58;

    put32(b, pe.resource_directory_field, rva);
    put32(b, pe.resource_directory_field + 4, static_cast<std::uint32_t>(r.size()));
    // The section header gives virtual size, RVA, raw size and file offset, which ties RVA 0x1000
    // to offset 0x200.
    std::memcpy(b.data() + section_table, ".rsrc\0\0\0", 8);
    put32(b, section_table + 8, static_cast<std::uint32_t>(r.size()));
    put32(b, section_table + 12, rva);
    put32(b, section_table + 16, static_cast<std::uint32_t>(r.size()));
    put32(b, section_table + 20, static_cast<std::uint32_t>(pe.rsrc));
    b += r;
    return pe;
}

class FileVersion : public ::testing::Test {
protected:
    std::optional<VersionInfo> read(const Bytes& bytes) {
        // Each call rewrites the same file in the temporary folder.
        return read_version_info(dir_.write("file.exe", bytes).string());
    }
    std::string version(const Bytes& bytes) {
        return read_file_version(dir_.write("file.exe", bytes).string());
    }
    TempDir dir_;
};

TEST_F(FileVersion, ReadsTheStringTableOfTheFirstTranslation) {
    // false builds a PE32 file and true a PE32+ file.
    for (bool wide : {false, true}) {
        PeFile pe = build_pe(version_resource({}), wide);
        std::optional<VersionInfo> info = read(pe.bytes);
        ASSERT_TRUE(info) << wide;
        EXPECT_EQ(info->language, 0x0419);
        EXPECT_EQ(info->code_page, 0x04E3);
        EXPECT_EQ(info->get("FileVersion"), "1.4.0.120");
        // Key lookup ignores case, and an unknown key gives an empty string.
        EXPECT_EQ(info->get("fileversion"), "1.4.0.120");
        EXPECT_EQ(info->get("CompanyName"), "QOX");
        EXPECT_EQ(info->get("Missing"), "");
        EXPECT_EQ(info->strings.size(), 2u);
        EXPECT_EQ(version(pe.bytes), "1.4.0.120");
    }
}

TEST_F(FileVersion, TranslationChoosesTheTable) {
    struct Case {
        std::optional<std::pair<std::uint16_t, std::uint16_t>> translation;
        std::string table;
        std::string expected;
    };
    // Table names match without regard to case. A translation with no matching table, or no
    // translation at all, still gives a VersionInfo but no FileVersion.
    const Case cases[] = {
        {{{0x0409, 0x04B0}}, "040904B0", "1.4.0.120"},
        {{{0x0409, 0x04B0}}, "040904b0", "1.4.0.120"},
        {{{0x0419, 0x04E3}}, "040904B0", ""}, // no table for the translation
        {std::nullopt, "041904E3", ""},       // no translation at all
    };
    for (const Case& c : cases) {
        VersionSpec spec;
        spec.translation = c.translation;
        spec.table = c.table;
        std::optional<VersionInfo> info = read(build_pe(version_resource(spec)).bytes);
        ASSERT_TRUE(info) << c.table; // the resource exists, its FileVersion may not
        EXPECT_EQ(info->get("FileVersion"), c.expected) << c.table;
    }
}

TEST_F(FileVersion, EveryTruncationIsAnsweredCleanly) {
    const Bytes good = build_pe(version_resource({})).bytes;
    // Tries every prefix, from empty to one byte short of the whole file.
    for (std::size_t length = 0; length < good.size(); ++length) {
        std::optional<VersionInfo> info = read(good.substr(0, length));
        // A cut through the padding after the data may still be complete.
        if (info) {
            EXPECT_TRUE(info->get("FileVersion").empty() ||
                        info->get("FileVersion") == "1.4.0.120");
        }
    }
    EXPECT_EQ(version(good), "1.4.0.120");
}

TEST_F(FileVersion, HostileHeadersAndDirectories) {
    const PeFile pe = build_pe(version_resource({}));
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
        bool wide;
    };
    // Each case changes one field with a 32- or 16-bit store, and each must give an empty version.
    // 0x80000018 makes the name level's entry point back at its own directory, and 0x80000030 does
    // the same at the language level.
    const Case cases[] = {
        {"PE header past the end", pe.pe_offset_field, 0xFFFFFFF0u, true},
        {"huge section count", pe.section_count_field, 0xFFFF, false},
        {"resource table outside every section", pe.resource_directory_field, 0x900000, true},
        {"type entry points at the root (loop)", pe.type_entry + 4, 0x80000000u, true},
        {"name entry points at itself (loop)", pe.name_entry + 4, 0x80000018u, true},
        {"language entry is a directory again", pe.language_entry + 4, 0x80000030u, true},
        {"type entry offset past the end", pe.type_entry + 4, 0xFFFFFFFFu, true},
        {"huge entry count", pe.rsrc + 0x0E, 0xFFFF, false},
        {"data RVA past the end", pe.data_entry, 0x7FFFFFF0u, true},
        {"data size past the section", pe.data_entry + 4, 0xFFFFFFFFu, true},
        {"zero root length", pe.version, 0, false},
        {"root length past the data", pe.version, 0xFFFF, false},
    };
    for (const Case& c : cases) {
        Bytes bytes = pe.bytes;
        if (c.wide) {
            put32(bytes, c.at, c.value);
        } else {
            put16(bytes, c.at, c.value);
        }
        EXPECT_EQ(version(bytes), "") << c.what;
    }
}

TEST_F(FileVersion, BrokenVersionTreeNodes) {
    // Zero and oversized lengths inside the tree stop the walk without a value;
    // a huge value length is cut to its block.
    const Bytes resource = version_resource({});
    // The 6-byte header plus "VS_VERSION_INFO" as 16 UTF-16 units (32 bytes) is 38. That pads to
    // 40, and adding the 52-byte fixed part gives 92, which is 0x5C.
    const std::size_t string_file_info = 0x5C; // first child of the root
    struct Case {
        const char* what;
        std::size_t at;
        std::uint16_t value;
        std::string expected;
    };
    const Case cases[] = {
        {"zero length child", string_file_info, 0, ""},
        {"child longer than its parent", string_file_info, 0xFFF0, ""},
        {"huge value length", string_file_info + 2, 0xFFFF, ""},
    };
    // Confirms the offset lands on StringFileInfo's header, since its key starts six bytes in.
    ASSERT_EQ(resource.substr(string_file_info + 6, 4), std::string("S\0t\0", 4));
    for (const Case& c : cases) {
        PeFile pe = build_pe(resource);
        // Offsets are relative to where VS_VERSIONINFO starts in the file.
        put16(pe.bytes, pe.version + c.at, c.value);
        EXPECT_EQ(version(pe.bytes), c.expected) << c.what;
    }
    VersionSpec spec;
    spec.strings = {{"FileVersion", "2.0"}};
    PeFile pe = build_pe(version_resource(spec));
    // The value "2.0" sits 32 bytes into its entry: the 6-byte header plus "FileVersion" with its
    // terminator (24 bytes) is 30, padded to 32. Going 30 back from the value lands on the entry's
    // value length field, at offset 2.
    std::size_t value_length = pe.bytes.find(std::string("2\0.\0", 4)) - 30;
    // 4 units: the three characters of "2.0" plus the terminator.
    ASSERT_EQ(static_cast<unsigned char>(pe.bytes[value_length]), 4);
    put16(pe.bytes, value_length, 0xFFFF);
    EXPECT_EQ(version(pe.bytes), "2.0");
}

TEST_F(FileVersion, FilesWithoutVersion) {
    // A missing path, a directory, an empty file, a too-short file and non-program contents all
    // give no record.
    EXPECT_EQ(read_version_info(dir_.str() + "missing.exe"), std::nullopt);
    EXPECT_EQ(read_version_info(dir_.path().string()), std::nullopt);
    EXPECT_EQ(read(""), std::nullopt);
    EXPECT_EQ(read("MZ"), std::nullopt);
    EXPECT_EQ(read("plain text, not a program"), std::nullopt);
    EXPECT_EQ(read_file_version(dir_.str() + "missing.exe"), "");
    // A PE file without resources.
    PeFile pe = build_pe(version_resource({}));
    // A zero resource RVA means the file has no resources.
    put32(pe.bytes, pe.resource_directory_field, 0);
    EXPECT_EQ(read(pe.bytes), std::nullopt);
    // Our own test program carries no record.
    EXPECT_EQ(read_file_version("/proc/self/exe"), "");
}

TEST(FileVersionOfOurPrograms, ReadsTheRecordOfARealProgram) {
    // Reads the program at DLN_VERSION_PROBE, whose record has language and code page zero.
    std::optional<VersionInfo> info = read_version_info(DLN_VERSION_PROBE);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->language, 0);
    EXPECT_EQ(info->code_page, 0);
    EXPECT_EQ(info->get("FileVersion"), "9.8.7.6");
    EXPECT_EQ(info->get("FileDescription"), "Version record probe");
    EXPECT_EQ(info->get("ProductName"), "Dustline Mod Manager");
    EXPECT_EQ(read_file_version(DLN_VERSION_PROBE), "9.8.7.6");
}

// A minimal ELF file: null section, name table, and the record section.
Bytes build_elf(bool wide, bool big_endian, const Bytes& record, std::uint32_t record_type = 1) {
    // Writes width bytes of v in the chosen byte order.
    auto put = [&](Bytes& b, std::size_t at, std::uint64_t v, int width) {
        for (int i = 0; i < width; ++i) {
            int shift = 8 * (big_endian ? width - 1 - i : i);
            b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> shift) & 0xFF);
        }
    };
    const std::size_t header = wide ? 64 : 52;
    const std::size_t entry = wide ? 64 : 40;
    // The name table holds ".shstrtab" at offset 1 and ".dln_version" at offset 11, each
    // NUL-ended, 24 bytes in all.
    const Bytes names = std::string("\0.shstrtab\0.dln_version\0", 24);
    const std::size_t names_at = header;
    const std::size_t record_at = names_at + names.size();
    // The section table goes after the record, rounded up to a multiple of 8.
    const std::size_t table_at = (record_at + record.size() + 7) & ~std::size_t{7};
    Bytes b(table_at + 3 * entry, '\0');
    std::memcpy(b.data(),
                "\x7F"
                "ELF",
                4);
    // The identification bytes for class, data encoding and version follow the wide and big_endian
    // choices.
    b[4] = wide ? 2 : 1;
    b[5] = big_endian ? 2 : 1;
    b[6] = 1;
    // These are the section table offset, entry size, entry count 3 and name table index 1.
    put(b, wide ? 0x28 : 0x20, table_at, wide ? 8 : 4);
    put(b, wide ? 0x3A : 0x2E, entry, 2);
    put(b, wide ? 0x3C : 0x30, 3, 2);
    put(b, wide ? 0x3E : 0x32, 1, 2);
    std::memcpy(b.data() + names_at, names.data(), names.size());
    std::memcpy(b.data() + record_at, record.data(), record.size());
    auto section = [&](std::size_t index, std::uint32_t name, std::uint32_t type, std::size_t at,
                       std::size_t size) {
        // Entry 0 is left all zero as the null section. Each entry gets a name offset, a type, a
        // file offset and a size.
        std::size_t e = table_at + index * entry;
        put(b, e, name, 4);
        put(b, e + 4, type, 4);
        put(b, e + (wide ? 0x18 : 0x10), at, wide ? 8 : 4);
        put(b, e + (wide ? 0x20 : 0x14), size, wide ? 8 : 4);
    };
    // Type 3 is a string table. The record's default type 1 has its bytes stored in the file.
    section(1, 1, 3, names_at, names.size());
    section(2, 11, record_type, record_at, record.size());
    return b;
}

TEST_F(FileVersion, ElfRecordsInEveryLayout) {
    // 55 bytes: a DLNVERSION line, then key=value lines split at the first '=', so ProductName is
    // "P=Q". The line without '=' adds nothing, leaving two strings.
    const Bytes record =
        std::string("DLNVERSION\nFileVersion=1.2.3.4\nProductName=P=Q\nnoise\n\0", 55);
    for (bool wide : {true, false}) {
        for (bool big : {false, true}) {
            std::optional<VersionInfo> info = read(build_elf(wide, big, record));
            ASSERT_TRUE(info) << wide << big;
            EXPECT_EQ(info->get("FileVersion"), "1.2.3.4");
            EXPECT_EQ(info->get("ProductName"), "P=Q");
            EXPECT_EQ(info->strings.size(), 2u);
        }
    }
    // Without DLNVERSION as the first line there is no record.
    EXPECT_EQ(read(build_elf(true, false, std::string("VERSION\nFileVersion=1\n\0", 23))),
              std::nullopt);
    // A section of type 8 has no bytes in the file to read.
    EXPECT_EQ(read(build_elf(true, false, record, 8 /* no bits in the file */)), std::nullopt);
    const Bytes good = build_elf(true, false, record);
    for (std::size_t length = 0; length < good.size(); ++length) {
        std::optional<VersionInfo> info = read(good.substr(0, length));
        // Each prefix gives either nothing or the right value.
        EXPECT_TRUE(!info || info->get("FileVersion") == "1.2.3.4") << length;
    }
}

TEST_F(FileVersion, HostileElfTables) {
    const Bytes record = std::string("DLNVERSION\nFileVersion=1\n\0", 26);
    const Bytes good = build_elf(true, false, record);
    struct Case {
        const char* what;
        std::size_t at;
        int width;
        std::uint64_t value;
    };
    // The name table index 7 is beyond the 3 sections, and an entry size of 8 is too small to hold
    // an entry.
    const Case cases[] = {
        {"section table past the end", 0x28, 8, 0xFFFFFFFFFFFFFF00ull},
        {"name table index past the count", 0x3E, 2, 7},
        {"tiny entry size", 0x3A, 2, 8},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        // good is little-endian, so the patch is written low byte first.
        for (int i = 0; i < c.width; ++i) {
            bytes[c.at + static_cast<std::size_t>(i)] =
                static_cast<char>((c.value >> (8 * i)) & 0xFF);
        }
        EXPECT_EQ(read(bytes), std::nullopt) << c.what;
    }
    // A count beyond the file: the sections that exist are still searched,
    // the rest is refused without reading past the end.
    Bytes counted = good;
    // Sets the section count to 0xFFFF.
    counted[0x3C] = '\xFF';
    counted[0x3D] = '\xFF';
    std::optional<VersionInfo> info = read(counted);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->get("FileVersion"), "1");
    // The record holds only its 11-byte header line.
    counted = build_elf(true, false, "DLNVERSION\n");
    counted[0x3C] = '\xFF';
    counted[0x3D] = '\xFF';
    std::string name = std::string("\0.shstrtab\0.dln_versioX\0", 24);
    // The name table sits at offset 64 in the wide layout; replacing it renames the record
    // section.
    counted.replace(64, 24, name); // no section carries the record
    EXPECT_EQ(read(counted), std::nullopt);
}

} // namespace
} // namespace dln::platform
