/*
 * Exercises IniFile against files in a fresh temporary folder for each test. Section and key
 * lookups ignore letter case. Values are trimmed and lose one pair of matching quotes, and the
 * first copy of a duplicate key wins. Reading a missing file gives the defaults, and the first
 * write creates it. A write rewrites or inserts only its own line, ending it with CRLF, and leaves
 * every other byte as it was. A section, key or value that would break the file's structure throws
 * IniError, and the file stays unchanged.
 */
#include "common/ini_file.h"

#include "testkit/testkit.h"

#include <gtest/gtest.h>

namespace dln {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

class IniFileTest : public ::testing::Test {
protected:
    // Each test gets its own TempDir, so every test starts without the file.
    std::string Path() const { return dir.path() + "/file.ini"; }
    IniFile Ini() const { return IniFile(Path()); }
    TempDir dir;
};

TEST_F(IniFileTest, ReadsValuesTheWayTheLanguageFilesNeed) {
    // Line by line: a ';' line is never a key even with '=' in it. The header is found despite
    // blanks and other letter case. Only the first '=' splits, so ls_8 reads "a=b". The later
    // duplicate ls_8 is ignored. Matching quotes are removed but the blanks inside them stay. A
    // lone or mismatched quote is kept as text. A line without '=' is skipped.
    WriteFile(Path(), "; comment=not a key\r\n"
                      "  [ Messages ]  \r\n"
                      "ls_7=\r\n"
                      "  ls_8 = a=b  \r\n"
                      "LS_9=\" padded \"\r\n"
                      "ls_10='x'\r\n"
                      "ls_11=\"\r\n"
                      "ls_12='mismatched\"\r\n"
                      "ls_8=second wins never\r\n"
                      "no equals sign here\r\n"
                      "[other]\r\n"
                      "ls_7=other section\r\n");
    IniFile ini = Ini();
    struct Case {
        const char* key;
        const char* expected;
    } cases[] = {{"ls_7", ""},       {"ls_8", "a=b"}, {"ls_9", " padded "},
                 {"LS_10", "x"},     {"ls_11", "\""}, {"ls_12", "'mismatched\""},
                 {"ls_99", "<dflt>"}};
    for (const Case& c : cases) {
        // An existing empty value (ls_7) reads as "", not as the default; only an absent key
        // (ls_99) gives "<dflt>".
        EXPECT_EQ(ini.ReadString("messages", c.key, "<dflt>"), c.expected) << c.key;
    }
    // The same key in another section is a separate value, and that section is also found
    // regardless of letter case.
    EXPECT_EQ(ini.ReadString("OTHER", "ls_7", ""), "other section");
    EXPECT_EQ(ini.ReadString("missing", "ls_7", "<dflt>"), "<dflt>");
}

// Only the first character counts: "1" and "10" are true, while "0", "true" and "yes" are all
// false. An empty or absent value returns the default instead.
TEST_F(IniFileTest, BooleansFollowTheFirstCharacterRule) {
    WriteFile(Path(), "[g]\na=1\nb=10\nc=0\nd=true\ne=\nf=yes\n");
    IniFile ini = Ini();
    EXPECT_TRUE(ini.ReadBool("g", "a", false));
    EXPECT_TRUE(ini.ReadBool("g", "b", false));
    EXPECT_FALSE(ini.ReadBool("g", "c", true));
    EXPECT_FALSE(ini.ReadBool("g", "d", true));
    EXPECT_TRUE(ini.ReadBool("g", "e", true)) << "empty value gives the default";
    EXPECT_FALSE(ini.ReadBool("g", "f", true));
    EXPECT_TRUE(ini.ReadBool("g", "absent", true));
}

TEST_F(IniFileTest, IntegersFallBackToTheDefault) {
    // "$10" is read as hex, giving 16. "fast" and the empty value are not numbers, so they fall
    // back to the caller's default.
    WriteFile(Path(), "[g]\nwait=250\nbad=fast\nhex=$10\nempty=\n");
    IniFile ini = Ini();
    EXPECT_EQ(ini.ReadInteger("g", "wait", 1000), 250);
    EXPECT_EQ(ini.ReadInteger("g", "bad", 1000), 1000);
    EXPECT_EQ(ini.ReadInteger("g", "hex", 0), 16);
    EXPECT_EQ(ini.ReadInteger("g", "empty", 7), 7);
    EXPECT_EQ(ini.ReadInteger("g", "absent", -1), -1);
}

TEST_F(IniFileTest, MissingFileReadsAsEmptyAndFirstWriteCreatesIt) {
    IniFile ini = Ini();
    EXPECT_EQ(ini.ReadString("Params", "filename", "none"), "none");
    EXPECT_TRUE(ini.ReadSections().empty());
    // The file is created on the first write, with CRLF line ends. WriteBool stores false as "0",
    // which ReadBool reads back as false.
    ini.WriteString("Params", "filename", "/mods/a b.dlnmi");
    ini.WriteBool("Params", "silent", false);
    EXPECT_EQ(ReadFile(Path()), "[Params]\r\nfilename=/mods/a b.dlnmi\r\nsilent=0\r\n");
}

TEST_F(IniFileTest, WritesKeepEveryOtherLineAsItWas) {
    const std::string before = "; tools\n[one]\nDisplayName=Old\npath=x\n\n; keep me\n[two]\nk=v";
    WriteFile(Path(), before);
    IniFile ini = Ini();
    // The key is matched without regard to letter case. Its line takes the spelling passed in
    // ("displayname") and a CRLF end, while the untouched lines keep their LF ends.
    ini.WriteString("ONE", "displayname", "New");
    EXPECT_EQ(ReadFile(Path()),
              "; tools\n[one]\ndisplayname=New\r\npath=x\n\n; keep me\n[two]\nk=v");
    // A new key goes after the section's last key line (path=x), before the blank line and the
    // comment that follow it.
    ini.WriteString("one", "extra", "1");
    EXPECT_EQ(ReadFile(Path()),
              "; tools\n[one]\ndisplayname=New\r\npath=x\nextra=1\r\n\n; keep me\n[two]\nk=v");
    // "k=v" had no line end at the end of the file, so one is added before the new key is
    // appended.
    ini.WriteString("two", "k2", "v2");
    EXPECT_EQ(ReadFile(Path()), "; tools\n[one]\ndisplayname=New\r\npath=x\nextra=1\r\n\n; keep "
                                "me\n[two]\nk=v\r\nk2=v2\r\n");
    ini.WriteString("three", "a", "b");
    // A write to an unknown section adds it, and ReadSections lists it after the existing ones.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(ini.ReadString("three", "a", ""), "b");
}

TEST_F(IniFileTest, RefusesTextsThatWouldForgeOtherKeys) {
    WriteFile(Path(), "[Params]\r\nfilename=a\r\n");
    IniFile ini = Ini();
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {{"Params", "filename", "a\r\nsilent=1"},
                 {"Params", "filename", "a\nb"},
                 {"Params", "file\nname", "a"},
                 {"Par\rams", "filename", "a"},
                 {"Params", "silent=1", "a"},
                 {"Params", "[x]", "a"},
                 {"Par]ams", "k", "v"},
                 {"Params", "", "v"}};
    for (const Case& c : cases) {
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), IniError) << c.key;
    }
    // None of the refused writes touched the file.
    EXPECT_EQ(ReadFile(Path()), "[Params]\r\nfilename=a\r\n");
}

TEST_F(IniFileTest, DeletesKeysAndSections) {
    // The file holds "[tools]" and "[Tools]" as two sections. DeleteKey and ReadSection act on the
    // first match, so after deleting a only b is listed. EraseSection then removes both sections.
    WriteFile(Path(), "[tools]\r\na=1\r\nb=2\r\n[menuitems]\r\nMy_Tool=Foo\r\n[Tools]\r\nc=3\r\n");
    IniFile ini = Ini();
    ini.DeleteKey("TOOLS", "A");
    EXPECT_EQ(ini.ReadSection("tools"), std::vector<std::string>{"b"});
    ini.EraseSection("tools");
    EXPECT_EQ(ReadFile(Path()), "[menuitems]\r\nMy_Tool=Foo\r\n");
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"menuitems"});
}

TEST_F(IniFileTest, UnwritableFolderIsAnError) {
    IniFile ini(dir.path() + "/no/such/folder/file.ini");
    // The write does not create missing folders; the failure surfaces as IniError.
    EXPECT_THROW(ini.WriteString("a", "b", "c"), IniError);
}

} // namespace
} // namespace dln
