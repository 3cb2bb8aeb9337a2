/*
 * Checks TPackageConfig (592 bytes) and TInstalledModRecord (1624 bytes, beginning with a config)
 * as fixed byte images. Integers are little-endian, and each text is a length byte followed by a
 * fixed field. Setters throw RecordError for texts longer than their field and leave the old
 * value. Reading copies a file's bytes over a zeroed image, so missing or short files read as
 * zeros. Bytes the setters never touch, such as junk behind a short text or the gap after the
 * boolean, are written back exactly as they were read.
 */
#include "common/records.h"

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <cstring>

namespace dln {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Copies a record's byte image into a string, so whole images compare and print in one assertion;
// the auto parameter accepts either record type.
std::string Bytes(const auto& record) {
    return std::string(reinterpret_cast<const char*>(record.Bytes().data()), record.Bytes().size());
}

TEST(PackageConfig, FieldsSitAtTheirOffsetsLittleEndian) {
    TPackageConfig c;
    c.SetVersionMajor(0x01020304);
    c.SetVersionMinor(-1);
    c.SetAuthor("QOX");
    c.SetModName("Truck");
    c.SetComments("note");
    c.SetModID("truck01");
    c.SetUninstallable(true);
    c.SetMinManagerBuild(140);
    c.SetMaxManagerBuild(-1);
    const auto& b = c.Bytes();
    EXPECT_EQ(b.size(), 592u);
    // Layout shown by these checks: VersionMajor at 0 (0x01020304 stores 04 first and 01 at byte
    // 3) and VersionMinor at 4 (-1 gives FF). The Author length is at 8 with its text from 9,
    // ModName's length at 159, Comments' length at 310, ModID's length at 566 with its text from
    // 567, Uninstallable at 581, MinManagerBuild at 584 and MaxManagerBuild at 588 to 591.
    EXPECT_EQ(b[0], 0x04);
    EXPECT_EQ(b[3], 0x01);
    EXPECT_EQ(b[4], 0xFF);
    EXPECT_EQ(b[8], 3);
    EXPECT_EQ(std::memcmp(&b[9], "QOX", 3), 0);
    EXPECT_EQ(b[159], 5);
    EXPECT_EQ(b[310], 4);
    EXPECT_EQ(b[566], 7);
    EXPECT_EQ(std::memcmp(&b[567], "truck01", 7), 0);
    EXPECT_EQ(b[581], 1);
    EXPECT_EQ(b[584], 140);
    EXPECT_EQ(b[588], 0xFF);
    EXPECT_EQ(b[591], 0xFF);
}

TEST(PackageConfig, FullLengthTextsAreReadWhole) {
    TPackageConfig c;
    // These are the field limits: 150 for ModName (bytes 160 to 309), 255 for Comments (311 to
    // 565) and 14 for ModID (567 to 580). One character more throws, as the next lines show.
    std::string name(150, 'n'), comments(255, 'c'), id(14, 'i');
    c.SetModName(name);
    c.SetComments(comments);
    c.SetModID(id);
    c.SetUninstallable(false);
    EXPECT_EQ(c.ModName(), name);
    EXPECT_EQ(c.Comments(), comments);
    EXPECT_EQ(c.ModID(), id);
    EXPECT_FALSE(c.Uninstallable());
    EXPECT_THROW(c.SetModName(std::string(151, 'n')), RecordError);
    EXPECT_THROW(c.SetModID(std::string(15, 'i')), RecordError);
    EXPECT_EQ(c.ModName(), name) << "a refused text changes nothing";
}

TEST(PackageConfig, BytesBehindTextsAndTheGapSurviveACopy) {
    TempDir dir;
    // Garbage everywhere, as a Windows writer leaves it behind short texts.
    std::string raw(592, '\0');
    // The pattern i*7+3 gives the bytes a varied content, so any byte the code rewrote, including
    // the gap at 582 to 583, would no longer match raw.
    for (std::size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<char>(i * 7 + 3);
    }
    raw[8] = 2;   // Author "ab" followed by junk
    raw[566] = 3; // ModID of three bytes
    raw[581] = 2; // any non-zero boolean is true
    WriteFile(dir.path() + "/config.spcnf", raw);
    TPackageConfig c = ReadPackageConfig(dir.path() + "/config.spcnf");
    EXPECT_TRUE(c.Uninstallable());
    // The length byte alone decides the text, so Author is "ab" plus nothing of the junk that
    // follows it.
    EXPECT_EQ(c.Author().size(), 2u);
    TInstalledModRecord record;
    record.SetConfig(c);
    record.SetAboutModInfo(std::string(300, 'u'), "upd", "", "readme.txt");
    record.SetInstallDate(40891.5625);
    WriteInstalledModRecord(dir.path() + "/m.uncnf", record);
    std::string written = ReadFile(dir.path() + "/m.uncnf");
    ASSERT_EQ(written.size(), 1624u);
    // The record's first 592 bytes are the config's image, junk and gap included.
    EXPECT_EQ(written.substr(0, 592), raw);
    TInstalledModRecord back = ReadInstalledModRecord(dir.path() + "/m.uncnf");
    EXPECT_EQ(back.SupportURL(), std::string(255, 'u'));
    EXPECT_EQ(back.UpdateURL(), "upd");
    EXPECT_EQ(back.LicenseFile(), "");
    EXPECT_EQ(back.ReadmeFile(), "readme.txt");
    EXPECT_DOUBLE_EQ(back.InstallDate(), 40891.5625);
    EXPECT_EQ(Bytes(back.Config()), raw);
}

TEST(PackageConfig, MissingOrShortFilesReadOverZeros) {
    TempDir dir;
    TPackageConfig missing = ReadPackageConfig(dir.path() + "/none.spcnf");
    EXPECT_EQ(Bytes(missing), std::string(592, '\0'));
    EXPECT_EQ(missing.MinManagerBuild(), 0);
    // Five bytes give VersionMajor 5 and the low byte 7 of VersionMinor; the rest reads as zero,
    // so ModName is empty.
    WriteFile(dir.path() + "/short.spcnf", std::string("\x05\x00\x00\x00\x07", 5));
    TPackageConfig shortened = ReadPackageConfig(dir.path() + "/short.spcnf");
    EXPECT_EQ(shortened.VersionMajor(), 5);
    EXPECT_EQ(shortened.VersionMinor(), 7);
    EXPECT_EQ(shortened.ModName(), "");
    // A length byte past its field (a damaged file) never reads beyond the field.
    std::string damaged(592, '\0');
    // A length of 200 in the 14-byte ModID field is clipped to 14.
    damaged[566] = static_cast<char>(200);
    WriteFile(dir.path() + "/damaged.spcnf", damaged);
    EXPECT_EQ(ReadPackageConfig(dir.path() + "/damaged.spcnf").ModID().size(), 14u);
}

TEST(InstalledModRecord, ScriptWithoutAboutInfoLeavesEmptyTexts) {
    TInstalledModRecord record;
    EXPECT_EQ(record.SupportURL(), "");
    EXPECT_EQ(record.ReadmeFile(), "");
    // A default record already has its full size and empty texts.
    EXPECT_EQ(record.Bytes().size(), 1624u);
}

TEST(Records, WriteIntoMissingFolderFails) {
    TempDir dir;
    // Missing folders are not created, so the write throws RecordError.
    EXPECT_THROW(WritePackageConfig(dir.path() + "/no/folder/config.spcnf", TPackageConfig()),
                 RecordError);
}

} // namespace
} // namespace dln
