/*
 * Checks RegistryStore and RegistryFile, which keep Windows-style registry keys in text files.
 * LocalMachine lives in system.reg and CurrentUser in user.reg; ClassesRoot maps to
 * Software\\Classes of the machine file, and Users and CurrentConfig are empty and refuse writes.
 * The tests cover each value form, keys and names matched without regard to case, escaping, writes
 * that keep untouched lines byte for byte, duplicates, malformed and random input, refusing
 * foreign files, choosing the folder from the environment, and how a kept parse notices that its
 * file has changed. Each fixture test gets a fresh temporary folder with a store rooted in it.
 */
#include "platform/registry.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace dln::platform {
namespace {

using testing::ScopedEnv;
using testing::slurp;
using testing::TempDir;

// A file as Wine writes it, with every value form and Wine's own oddities.
const char* const wine_system_reg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\Machine\n"
    "\n"
    "#arch=win32\n"
    "\n"
    "[Software\\\\Classes\\\\.txt] 1700000000\n"
    "#time=1d9a1b2c3d4e5f6\n"
    "@=\"txtfile\"\n"
    "\"Content Type\"=\"text/plain\"\n"
    "\n"
    "[Software\\\\QOX\\\\soft\\\\dln_skinmanager] 1700000001\n"
    "#time=1d9a1b2c3d4e5f7\n"
    "\"dir\"=\"D:\\\\Mods\\\\Manager\"\n"
    "\"Quoted\"=\"say \\\"hi\\\"\\ttab\\nline\\r\\0end\"\n"
    "\"Unicode\"=\"\\x0041e\\x0444\\x439l\"\n"
    "\"Octal\"=\"a\\101\\60b\"\n"
    "\"Count\"=dword:0000002a\n"
    "\"Bin\"=hex:01,02,ff,\\\n"
    "  10,20\n"
    "\"Expand\"=str(2):\"%SystemRoot%\\\\x\"\n"
    "\"ExpandHex\"=hex(2):25,00,41,00,25,00,00,00\n"
    "\"Multi\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\n"
    "\"MultiStr\"=str(7):\"one\\0two\\0\"\n"
    "\"Quad\"=hex(b):01,00,00,00,00,00,00,00\n"
    "\"DwordHex\"=hex(4):2a,01,00,00\n"
    "\"Strange\"=future:1234\n"
    "\n"
    "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\{34EE6C78-2E26-4535-"
    "B152-A1ECB3571D09}_is1] 1700000002\n"
    "#time=1d9a1b2c3d4e5f8\n"
    "\"InstallLocation\"=\"C:\\\\Games\\\\Dustline\\\\\"\n"
    "\n"
    "[Software\\\\Odd\\[brackets\\]] 1700000003\n"
    "\"v\"=\"1\"\n";

// store_ is declared after dir_, so it is built on a folder that already exists.
class Registry : public ::testing::Test {
protected:
    std::filesystem::path system_reg() const { return dir_.path() / "system.reg"; }
    std::filesystem::path user_reg() const { return dir_.path() / "user.reg"; }

    TempDir dir_;
    RegistryStore store_{dir_.path()};
};

// Single backslashes here, since the doubled ones in the file are escapes.
constexpr const char* manager_key = "Software\\QOX\\soft\\dln_skinmanager";

TEST_F(Registry, ReadsEveryValueFormWineWrites) {
    dir_.write("system.reg", wine_system_reg);
    // text holds string forms, dword the 32-bit number, and data the raw bytes; fields a type does
    // not use are expected empty or zero.
    struct Case {
        const char* name;
        RegType type;
        std::string text;
        std::uint32_t dword;
        std::vector<std::uint8_t> data;
    };
    // Quoted holds an embedded NUL, hence the explicit length 22. Octal '\101' is 65, 'A', and
    // '\60' is 48, '0'. DwordHex reads its bytes little-endian: 2a,01,00,00 gives 0x12a. ExpandHex
    // and Multi keep their raw bytes and also get decoded text, and the unknown form is kept whole
    // as text with RegType::None.
    const Case cases[] = {
        {"dir", RegType::String, "D:\\Mods\\Manager", 0, {}},
        {"Quoted", RegType::String, std::string("say \"hi\"\ttab\nline\r\0end", 22), 0, {}},
        {"Unicode", RegType::String, "Ae\xD1\x84\xD0\xB9l", 0, {}},
        {"Octal", RegType::String, "aA0b", 0, {}},
        {"Count", RegType::Dword, "", 42, {}},
        {"Bin", RegType::Binary, "", 0, {1, 2, 0xff, 0x10, 0x20}},
        {"Expand", RegType::ExpandString, "%SystemRoot%\\x", 0, {}},
        {"ExpandHex", RegType::ExpandString, "%A%", 0, {0x25, 0, 0x41, 0, 0x25, 0, 0, 0}},
        {"Multi",
         RegType::MultiString,
         std::string("a\0bc", 4),
         0,
         {0x61, 0, 0, 0, 0x62, 0, 0x63, 0, 0, 0, 0, 0}},
        {"MultiStr", RegType::MultiString, std::string("one\0two", 7), 0, {}},
        {"Quad", RegType::Qword, "", 0, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"DwordHex", RegType::Dword, "", 0x12a, {0x2a, 1, 0, 0}},
        {"Strange", RegType::None, "future:1234", 0, {}},
    };
    for (const Case& expected : cases) {
        std::optional<RegValue> value =
            store_.read(RootKey::LocalMachine, manager_key, expected.name);
        ASSERT_TRUE(value) << expected.name;
        EXPECT_EQ(value->type, expected.type) << expected.name;
        EXPECT_EQ(value->text, expected.text) << expected.name;
        EXPECT_EQ(value->dword, expected.dword) << expected.name;
        EXPECT_EQ(value->data, expected.data) << expected.name;
    }
    // The asked key is matched without regard to case against the stored one, and the stored value
    // keeps its trailing backslash.
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine,
                                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                 "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1",
                                 "InstallLocation"),
              "C:\\Games\\Dustline\\");
    // The escaped brackets of the key line match the plain text 'Odd[brackets]', and the name V
    // finds v.
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "Software\\Odd[brackets]", "V"), "1");
}

// Key lines may start with a separator, repeat separators, hold raw UTF-8 or escapes, contain an
// escaped ']' or carry no stamp after the bracket. Each still resolves to the plain key listed
// below.
TEST_F(Registry, KeyLinesInEveryShape) {
    dir_.write("system.reg", "WINE REGISTRY Version 2\n"
                             "[Plain\\\\Key] 1\n\"v\"=\"plain\"\n"
                             "[\\\\Extra\\\\\\\\Separators\\\\] 1\n\"v\"=\"extra\"\n"
                             "[Raw\\\\\xD0\x9C\xD0\xBE\xD0\xB4] 1\n\"v\"=\"raw utf-8\"\n"
                             "[Esc\\\\\\x41\\x0431] 1\n\"v\"=\"escaped\"\n"
                             "[Bracket\\\\a\\]b] 1\n\"v\"=\"bracket\"\n"
                             "[NoTime] \n\"v\"=\"no time\"\n");
    const std::pair<const char*, const char*> cases[] = {
        {"plain\\KEY", "plain"},
        {"Extra\\Separators", "extra"},
        {"RAW\\\xD0\x9C\xD0\x9E\xD0\x94", "raw utf-8"}, // МОД
        {"esc\\a\xD0\xB1", "escaped"},
        {"Bracket\\a]b", "bracket"},
        {"notime", "no time"},
    };
    for (const auto& [key, expected] : cases) {
        EXPECT_EQ(store_.read_string(RootKey::LocalMachine, key, "v"), expected) << key;
    }
}

TEST_F(Registry, KeysAndNamesMatchWithoutRegardToCaseAndTypesAreChecked) {
    dir_.write("system.reg", wine_system_reg);
    // Leading and trailing separators in the asked key are ignored as well.
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "\\SOFTWARE\\qox\\SOFT\\DLN_SkinManager\\",
                                 "DIR"),
              "D:\\Mods\\Manager");
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, manager_key, "Expand"), "%SystemRoot%\\x");
    EXPECT_EQ(store_.read_dword(RootKey::LocalMachine, manager_key, "count"), 42u);
    // Wrong type, missing value, missing key.
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, manager_key, "Count"), std::nullopt);
    EXPECT_EQ(store_.read_dword(RootKey::LocalMachine, manager_key, "dir"), std::nullopt);
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, manager_key, "nope"), std::nullopt);
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "Software\\Nope", "dir"), std::nullopt);
    // A key known only as the parent of stored keys exists. A name that is merely a prefix of a
    // key's last part, like dln for dln_skinmanager, does not.
    EXPECT_TRUE(store_.key_exists(RootKey::LocalMachine, "software\\qox"));
    EXPECT_TRUE(store_.key_exists(RootKey::LocalMachine, "Software\\QOX\\soft\\DLN_SKINMANAGER"));
    EXPECT_FALSE(store_.key_exists(RootKey::LocalMachine, "Software\\QOX\\soft\\dln"));
}

TEST_F(Registry, ClassesRootIsTheClassesKeyOfTheMachine) {
    dir_.write("system.reg", wine_system_reg);
    EXPECT_EQ(store_.read_string(RootKey::ClassesRoot, ".TXT", ""), "txtfile");
    // subkeys returns the stored spelling, '.txt', although the lookup above used '.TXT'.
    EXPECT_EQ(store_.subkeys(RootKey::ClassesRoot, ""), std::vector<std::string>{".txt"});
    store_.write_string(RootKey::ClassesRoot, ".dlnmi", "", "DLN.ModPackage");
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "Software\\Classes\\.dlnmi", ""),
              "DLN.ModPackage");
    // The ClassesRoot write went to system.reg, so user.reg was never created.
    EXPECT_FALSE(std::filesystem::exists(user_reg()));
}

TEST_F(Registry, CurrentUserLivesInUserReg) {
    // A CurrentUser write creates user.reg alone, and the same key read through LocalMachine finds
    // nothing.
    store_.write_dword(RootKey::CurrentUser, "Software\\Test", "n", 7);
    EXPECT_TRUE(std::filesystem::exists(user_reg()));
    EXPECT_FALSE(std::filesystem::exists(system_reg()));
    EXPECT_EQ(store_.read_dword(RootKey::CurrentUser, "software\\test", "N"), 7u);
    EXPECT_EQ(store_.read_dword(RootKey::LocalMachine, "software\\test", "N"), std::nullopt);
}

// Every write method throws for these roots, and system.reg stays byte for byte as written.
TEST_F(Registry, UsersAndCurrentConfigAreEmptyAndRefuseWrites) {
    dir_.write("system.reg", wine_system_reg);
    for (RootKey root : {RootKey::Users, RootKey::CurrentConfig}) {
        EXPECT_EQ(store_.read(root, manager_key, "dir"), std::nullopt);
        EXPECT_FALSE(store_.key_exists(root, "Software"));
        EXPECT_TRUE(store_.subkeys(root, "").empty());
        EXPECT_THROW(store_.write_string(root, "Software", "a", "b"), RegistryError);
        EXPECT_THROW(store_.write_dword(root, "Software", "a", 1), RegistryError);
        EXPECT_THROW(store_.create_key(root, "Software"), RegistryError);
        EXPECT_THROW(store_.delete_key(root, "Software"), RegistryError);
        EXPECT_THROW(store_.delete_value(root, "Software", "a"), RegistryError);
    }
    EXPECT_EQ(slurp(system_reg()), wine_system_reg);
}

// Reads on missing files, or a missing folder, give empty answers rather than errors.
TEST_F(Registry, MissingFilesReadAsEmpty) {
    EXPECT_EQ(store_.read(RootKey::LocalMachine, manager_key, "dir"), std::nullopt);
    EXPECT_FALSE(store_.key_exists(RootKey::LocalMachine, "Software"));
    EXPECT_TRUE(store_.subkeys(RootKey::LocalMachine, "").empty());
    EXPECT_TRUE(store_.value_names(RootKey::LocalMachine, manager_key).empty());
    RegistryStore nowhere(dir_.path() / "missing" / "folder");
    EXPECT_EQ(nowhere.read_string(RootKey::CurrentUser, "a", "b"), std::nullopt);
}

// The new file begins with the header and a key line with doubled separators and a stamp, then a
// #time line. Quotes and backslashes are escaped, a newline becomes \n and a non-ASCII character
// becomes \x with its hex code. An empty value name is written as @.
TEST_F(Registry, NewFileIsWrittenInWineFormat) {
    store_.write_string(RootKey::LocalMachine, manager_key, "dir",
                        "C:\\Program Files\\\"Q\"\n\xD0\xB4");
    store_.write_dword(RootKey::LocalMachine, manager_key, "", 0x2a);
    std::string text = slurp(system_reg());
    EXPECT_TRUE(text.starts_with("WINE REGISTRY Version 2\n")) << text;
    EXPECT_NE(text.find("\n[Software\\\\QOX\\\\soft\\\\dln_skinmanager] "), std::string::npos)
        << text;
    EXPECT_NE(text.find("\n#time="), std::string::npos) << text;
    EXPECT_NE(text.find("\n\"dir\"=\"C:\\\\Program Files\\\\\\\"Q\\\"\\n\\x434\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\n@=dword:0000002a\n"), std::string::npos) << text;
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, manager_key, "dir"),
              "C:\\Program Files\\\"Q\"\n\xD0\xB4");
    EXPECT_EQ(store_.read_dword(RootKey::LocalMachine, manager_key, ""), 0x2au);
}

// All ASCII codes from 1 to 127, plus multibyte characters, must survive a write and a read. The
// hex digits that follow each multibyte character check that the end of a \x escape is not run
// into them.
TEST_F(Registry, EscapingRoundTripsEveryCharacter) {
    std::string all;
    for (int c = 1; c < 128; ++c) {
        all += static_cast<char>(c);
    }
    all += "\xC3\xA9"
           "0a\xE2\x82\xAC"
           "F\xF0\x9F\x98\x80"; // é0a€F😀: hex digits after \x
    std::string name = "n\"a\\m[e]=\xD0\x96";
    // The key and the value name hold quotes, brackets, a backslash, '=' and a non-ASCII letter;
    // the key is asked for again in other case.
    store_.write_string(RootKey::CurrentUser, "Software\\Weird [key] \\x", name, all);
    EXPECT_EQ(store_.read_string(RootKey::CurrentUser, "Software\\Weird [key] \\x", name), all);
    EXPECT_EQ(store_.value_names(RootKey::CurrentUser, "software\\WEIRD [KEY] \\X"),
              std::vector<std::string>{name});
}

TEST_F(Registry, WritingKeepsEverythingElseOfTheFile) {
    dir_.write("system.reg", wine_system_reg);
    store_.write_string(RootKey::LocalMachine, manager_key, "dir", "E:\\New");
    std::string text = slurp(system_reg());
    // Blocks that were not touched are byte for byte as before.
    std::string original = wine_system_reg;
    auto block = [](const std::string& file, const std::string& start) {
        std::size_t from = file.find(start);
        std::size_t to = file.find("\n[", from + 1);
        return from == std::string::npos ? std::string("<none>") : file.substr(from, to - from);
    };
    for (const char* start : {"WINE REGISTRY", "[Software\\\\Classes\\\\.txt]",
                              "[Software\\\\Microsoft", "[Software\\\\Odd"}) {
        EXPECT_EQ(block(text, start), block(original, start)) << start;
    }
    // In the changed block only the value, the time stamp and #time changed.
    std::string changed = block(text, "[Software\\\\QOX");
    // dir is rewritten where it stood, just before Quoted; the continued hex line and the unknown
    // form are kept as written.
    EXPECT_NE(changed.find("\n\"dir\"=\"E:\\\\New\"\n\"Quoted\""), std::string::npos) << changed;
    EXPECT_NE(changed.find("\"Bin\"=hex:01,02,ff,\\\n  10,20\n"), std::string::npos) << changed;
    EXPECT_NE(changed.find("\"Strange\"=future:1234\n"), std::string::npos) << changed;
    EXPECT_EQ(changed.find("#time=1d9a1b2c3d4e5f7"), std::string::npos) << changed;
    EXPECT_EQ(changed.find("] 1700000001"), std::string::npos) << changed;
    // And every other value still reads the same.
    EXPECT_EQ(store_.read_dword(RootKey::LocalMachine, manager_key, "Count"), 42u);
    EXPECT_EQ(store_.read(RootKey::LocalMachine, manager_key, "Bin")->data,
              (std::vector<std::uint8_t>{1, 2, 0xff, 0x10, 0x20}));
}

TEST_F(Registry, ValueInTheMiddleOfAKeyIsReplacedInPlace) {
    dir_.write("system.reg", wine_system_reg);
    // Writing COUNT replaces Count in its slot: the stored spelling and the order of all names
    // stay as they were.
    store_.write_dword(RootKey::LocalMachine, manager_key, "COUNT", 7);
    EXPECT_EQ(store_.value_names(RootKey::LocalMachine, manager_key),
              (std::vector<std::string>{"dir", "Quoted", "Unicode", "Octal", "Count", "Bin",
                                        "Expand", "ExpandHex", "Multi", "MultiStr", "Quad",
                                        "DwordHex", "Strange"}));
    EXPECT_EQ(store_.read_dword(RootKey::LocalMachine, manager_key, "count"), 7u);
    // A new value goes before the blank line that separates the keys.
    store_.write_string(RootKey::LocalMachine, manager_key, "Added", "x");
    // The new value lands after the key's last value and before the blank line, so the next key
    // line stays separated.
    EXPECT_NE(slurp(system_reg()).find("\"Strange\"=future:1234\n\"Added\"=\"x\"\n\n["),
              std::string::npos);
}

TEST_F(Registry, DuplicateValuesAndKeysLastOneWins) {
    dir_.write("system.reg", "WINE REGISTRY Version 2\n\n"
                             "[A] 1\n\"v\"=\"first\"\n\n"
                             "[a] 2\n\"V\"=\"second\"\n\"w\"=\"w\"\n");
    // [A] and [a] are one key and later lines win, so v reads 'second' and w from the second block
    // is there as well.
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "A", "v"), "second");
    EXPECT_EQ(store_.value_names(RootKey::LocalMachine, "A"), (std::vector<std::string>{"v", "w"}));
    store_.write_string(RootKey::LocalMachine, "A", "v", "third");
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "A", "v"), "third");
    std::string text = slurp(system_reg());
    // The write drops every older spelling of v from the text, the overridden first one included.
    EXPECT_EQ(text.find("first"), std::string::npos);
    EXPECT_EQ(text.find("second"), std::string::npos);
}

// Keys without a "#time=" line (hand-edited files, other tools) get one on
// their first change; the spellings of a value erased with it stay the right lines.
TEST_F(Registry, DuplicateSpellingsGoWithoutTakingOtherValuesInKeysWithoutATimeLine) {
    struct Case {
        const char* what;
        const char* values; // the lines of key [K]
        bool remove;        // delete_value("v") instead of write_string("v", "new")
        std::vector<std::string> names_after; // a written value keeps its last spelling
    } cases[] = {
        {"write, other value first",
         "\"x\"=\"keep\"\n\"v\"=\"1\"\n\"V\"=\"2\"\n",
         false,
         {"x", "V"}},
        {"write, other value between",
         "\"v\"=\"1\"\n\"x\"=\"keep\"\n\"V\"=\"2\"\n",
         false,
         {"x", "V"}},
        {"delete, other value between", "\"v\"=\"1\"\n\"x\"=\"keep\"\n\"V\"=\"2\"\n", true, {"x"}},
        {"delete, other value first", "\"x\"=\"keep\"\n\"v\"=\"1\"\n\"V\"=\"2\"\n", true, {"x"}},
    };
    // Each case writes K and then L, so a removal that reached past K's lines would take L's value
    // too.
    for (const Case& c : cases) {
        dir_.write("system.reg", std::string("WINE REGISTRY Version 2\n\n[K] 1\n") + c.values +
                                     "\n[L] 1\n\"y\"=\"other key\"\n");
        if (c.remove) {
            EXPECT_TRUE(store_.delete_value(RootKey::LocalMachine, "K", "v")) << c.what;
            EXPECT_EQ(store_.read(RootKey::LocalMachine, "K", "v"), std::nullopt) << c.what;
        } else {
            store_.write_string(RootKey::LocalMachine, "K", "v", "new");
            EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "K", "V"), "new") << c.what;
        }
        EXPECT_EQ(store_.value_names(RootKey::LocalMachine, "K"), c.names_after) << c.what;
        EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "K", "x"), "keep") << c.what;
        EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "L", "y"), "other key") << c.what;
        std::string text = slurp(system_reg());
        // K gets a #time line on its first change, although the file had none.
        EXPECT_NE(text.find("[K] "), std::string::npos) << c.what;
        EXPECT_NE(text.find("\n#time="), std::string::npos) << c.what << text;
    }
}

TEST_F(Registry, SubkeysCreateAndDelete) {
    dir_.write("system.reg", wine_system_reg);
    // Children come back with their stored spelling in sorted order, not file order, where QOX
    // stands second.
    EXPECT_EQ(store_.subkeys(RootKey::LocalMachine, "software"),
              (std::vector<std::string>{"Classes", "Microsoft", "Odd[brackets]", "QOX"}));
    store_.create_key(RootKey::LocalMachine, "Software\\New\\Empty");
    EXPECT_TRUE(store_.key_exists(RootKey::LocalMachine, "software\\new\\empty"));
    EXPECT_TRUE(store_.value_names(RootKey::LocalMachine, "software\\new\\empty").empty());
    std::string before = slurp(system_reg());
    store_.create_key(RootKey::LocalMachine, "software\\NEW"); // exists already: no write
    EXPECT_EQ(slurp(system_reg()), before);

    // delete_value matches the name without regard to case and returns whether anything went, so
    // the second call gives false.
    EXPECT_TRUE(store_.delete_value(RootKey::LocalMachine, manager_key, "BIN"));
    EXPECT_FALSE(store_.delete_value(RootKey::LocalMachine, manager_key, "Bin"));
    EXPECT_EQ(store_.read(RootKey::LocalMachine, manager_key, "Bin"), std::nullopt);
    EXPECT_EQ(store_.read_dword(RootKey::LocalMachine, manager_key, "Count"), 42u);

    // Deleting a key takes its subtree; the parent stays even when it was
    // known only through the deleted key.
    EXPECT_TRUE(store_.delete_key(RootKey::LocalMachine, "software\\qox\\SOFT"));
    // Deleting software\\qox\\SOFT also took dln_skinmanager below it.
    EXPECT_FALSE(store_.key_exists(RootKey::LocalMachine, manager_key));
    EXPECT_TRUE(store_.key_exists(RootKey::LocalMachine, "Software\\QOX"));
    EXPECT_TRUE(store_.subkeys(RootKey::LocalMachine, "Software\\QOX").empty());
    EXPECT_FALSE(store_.delete_key(RootKey::LocalMachine, "software\\qox\\SOFT"));
    // An empty key is the root itself and is not deleted.
    EXPECT_FALSE(store_.delete_key(RootKey::LocalMachine, ""));
    // Software\\Classes lies outside the deleted subtree and still answers.
    EXPECT_EQ(store_.read_string(RootKey::ClassesRoot, ".txt", ""), "txtfile");
}

// The reader skips malformed lines, but a write keeps them as they stood. These include text
// before any key, a key line without ']', bad dword or hex data, a string without an end and a
// line without a name. A line ending in \r\n still reads.
TEST_F(Registry, MalformedLinesAreSkippedAndKept) {
    std::string file = "WINE REGISTRY Version 2\n"
                       "garbage before keys\n"
                       "[Broken\\\\key 123\n"
                       "[Good] 1\n"
                       "\"unterminated=\"x\"\n"
                       "\"a\"=dword:xyz\n"
                       "\"b\"=hex:zz\n"
                       "\"c\"=\"no end\n"
                       "=\"x\"\n"
                       "\"ok\"=\"yes\"\r\n"
                       "\"cut\"=hex:01,\\\n"
                       "[Next] 1\n"
                       "\"n\"=\"1\"\n"
                       "\"tail\"=hex:01,\\\n";
    dir_.write("system.reg", file);
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "Good", "ok"), "yes");
    // A dword that does not parse is kept as a value of unknown type rather than dropped.
    EXPECT_EQ(store_.read(RootKey::LocalMachine, "Good", "a")->type, RegType::None);
    EXPECT_EQ(store_.read(RootKey::LocalMachine, "Next", "tail")->data,
              std::vector<std::uint8_t>{1});
    // The key line without ']' defines no key.
    EXPECT_FALSE(store_.key_exists(RootKey::LocalMachine, "Broken"));
    // A continuation cut short does not swallow the key after it.
    EXPECT_EQ(store_.read(RootKey::LocalMachine, "Good", "cut")->data,
              std::vector<std::uint8_t>{1});
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "Next", "n"), "1");
    store_.write_string(RootKey::LocalMachine, "Good", "new", "1");
    EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "Good", "new"), "1");
    std::string text = slurp(system_reg());
    // After a write, each skipped line is still found in the text, unchanged.
    for (const char* kept : {"garbage before keys\n", "[Broken\\\\key 123\n", "\"b\"=hex:zz\n",
                             "\"c\"=\"no end\n", "=\"x\"\n", "\"ok\"=\"yes\"\r\n"}) {
        EXPECT_NE(text.find(kept), std::string::npos) << kept;
    }
}

TEST_F(Registry, ArbitraryBytesNeverCrashTheReader) {
    // The seed is fixed, so a failing round repeats. Only the absence of a crash is checked.
    std::mt19937 random(1234);
    const std::string alphabet = "[]\\\"@=:,hexdwordstr(27b)0123456789abcdef \n\r\t#;\x01\xC3\xFF";
    std::string good = wine_system_reg;
    for (int round = 0; round < 300; ++round) {
        std::string content;
        // Even rounds cut the sample at a random length. Odd rounds overwrite 20 random bytes with
        // characters taken from the format's own syntax.
        if (round % 2 == 0) {
            content = good.substr(0, random() % good.size());
        } else {
            content = good;
            for (int i = 0; i < 20; ++i) {
                content[random() % content.size()] = alphabet[random() % alphabet.size()];
            }
        }
        dir_.write("system.reg", content);
        (void)store_.read(RootKey::LocalMachine, manager_key, "Bin");
        (void)store_.value_names(RootKey::LocalMachine, manager_key);
        (void)store_.subkeys(RootKey::LocalMachine, "Software");
        for (const std::string& name : store_.value_names(RootKey::LocalMachine, manager_key)) {
            (void)store_.read(RootKey::LocalMachine, manager_key, name);
        }
    }
}

// A file with another header makes the write throw before anything is written, so the foreign text
// stays.
TEST_F(Registry, RefusesToOverwriteWhatIsNotARegistryFile) {
    const std::string foreign = "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software]\n\"a\"=\"b\"\n";
    dir_.write("system.reg", foreign);
    EXPECT_THROW(store_.write_string(RootKey::LocalMachine, "Software", "a", "c"), RegistryError);
    EXPECT_EQ(slurp(system_reg()), foreign);
}

TEST_F(Registry, UnwritableFolderThrowsAndLeavesNoFile) {
    dir_.write("blocker", "a file where the folder should be");
    // A plain file stands where the folder should be, so the write throws and leaves that file
    // untouched.
    RegistryStore blocked(dir_.path() / "blocker" / "registry");
    EXPECT_THROW(blocked.write_string(RootKey::LocalMachine, "A", "b", "c"), RegistryError);
    EXPECT_EQ(slurp(dir_.path() / "blocker"), "a file where the folder should be");
    // The folder is created when missing.
    RegistryStore nested(dir_.path() / "new" / "registry");
    nested.write_string(RootKey::LocalMachine, "A", "b", "c");
    EXPECT_EQ(nested.read_string(RootKey::LocalMachine, "a", "B"), "c");
}

// RegistryFile parses its file once when built; its lookups also accept keys with trailing
// separators and names in any case.
TEST_F(Registry, OneFileReadOnceAnswersEveryQuestion) {
    dir_.write("system.reg", wine_system_reg);
    const RegistryFile file(system_reg());
    EXPECT_EQ(file.path(), system_reg());
    EXPECT_EQ(file.read_string("software\\qox\\SOFT\\dln_skinmanager\\", "DIR"),
              "D:\\Mods\\Manager");
    EXPECT_EQ(file.read("Software\\QOX\\soft\\dln_skinmanager", "Count")->dword, 42u);
    // As in the store, a dword is not handed out as a string.
    EXPECT_EQ(file.read_string("Software\\QOX\\soft\\dln_skinmanager", "Count"), std::nullopt);
    EXPECT_TRUE(file.key_exists("Software\\Microsoft\\Windows"));
    EXPECT_FALSE(file.key_exists("Software\\Wow6432Node"));
    EXPECT_EQ(file.read_string("Software\\Nothing", "x"), std::nullopt);
    // Each file's first question decides whether its text is parsed at all:
    // names in another case, or written escaped, are found all the same.
    EXPECT_TRUE(RegistryFile(system_reg()).key_exists("SOFTWARE\\QOX\\SOFT\\DLN_SKINMANAGER"));
    EXPECT_TRUE(RegistryFile(system_reg()).key_exists("Software\\Odd[brackets]"));
    EXPECT_EQ(RegistryFile(system_reg())
                  .read_string("software\\microsoft\\windows\\currentversion\\uninstall\\"
                               "{34ee6c78-2e26-4535-b152-a1ecb3571d09}_IS1",
                               "installlocation"),
              "C:\\Games\\Dustline\\");
    EXPECT_FALSE(RegistryFile(system_reg()).key_exists("Software\\QOX\\dln_skinmanager2"));
    // Read once: a later change of the file is seen by the next reader only.
    dir_.write("system.reg", "WINE REGISTRY Version 2\n");
    // The object built before the change still answers from its own parse.
    EXPECT_TRUE(file.key_exists("Software\\Classes\\.txt"));
    RegistryFile fresh(system_reg());
    EXPECT_FALSE(fresh.key_exists("Software\\Classes\\.txt"));
    EXPECT_EQ(slurp(system_reg()), "WINE REGISTRY Version 2\n");
}

// Lookups share one parse of a file while it is unchanged; every change is
// seen by the next lookup: in place with the same size within one time step of
// the file system, replaced by another file, deleted, and once the parse is
// old enough to be trusted on the file's size, times and inode alone.
TEST_F(Registry, EveryLookupSeesTheFileAsItIsNow) {
    // Only the value varies, so 'even' and 'odd!' give files of the same size that only their text
    // tells apart.
    auto file_with = [](const std::string& value) {
        return "WINE REGISTRY Version 2\n\n[K] 1\n\"v\"=\"" + value + "\"\n";
    };
    // The store, and a RegistryFile built fresh, must agree. With no value, key_exists must be
    // false as well.
    auto expect_value = [&](const std::optional<std::string>& value, const char* step) {
        EXPECT_EQ(store_.read_string(RootKey::LocalMachine, "K", "v"), value) << step;
        EXPECT_EQ(store_.key_exists(RootKey::LocalMachine, "K"), value.has_value()) << step;
        if (value) {
            EXPECT_EQ(RegistryFile(system_reg()).read_string("k", "V"), value) << step;
        }
    };
    auto each_change = [&](const char* stage) {
        // Changes in place as fast as they come: several fall within one step of
        // the file times, where only the text tells the versions apart.
        for (int round = 0; round < 300; ++round) {
            // Alternating two values makes a lookup served from a stale parse fail at once.
            const std::string value = round % 2 == 0 ? "even" : "odd!";
            dir_.write("system.reg", file_with(value));
            ASSERT_EQ(store_.read_string(RootKey::LocalMachine, "K", "v"), value) << round;
        }
        dir_.write("system.reg", file_with("aaaa"));
        expect_value("aaaa", stage);
        // Same size, same inode and no pause, so file times and size alone cannot show this
        // change.
        dir_.write("system.reg", file_with("bbbb")); // same size, same inode, at once
        expect_value("bbbb", stage);
        // The store's own write must be seen by its next read too.
        store_.write_string(RootKey::LocalMachine, "K", "v", "cccc");
        expect_value("cccc", stage);
        // Renaming another file over system.reg changes the inode while the text keeps its size.
        dir_.write("other.reg", file_with("dddd"));
        std::filesystem::rename(dir_.path() / "other.reg", system_reg());
        expect_value("dddd", stage);
    };
    each_change("fresh file");
    // Past the file systems' time steps the parse is trusted on the stamp alone.
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    // After the pause, the unchanged file must still give its last value.
    expect_value("dddd", "settled");
    each_change("after a settled parse");
    std::this_thread::sleep_for(std::chrono::milliseconds(2600));
    expect_value("dddd", "settled again");
    // Once the file is removed, both the value and the key are gone.
    std::filesystem::remove(system_reg());
    expect_value(std::nullopt, "deleted");
}

// The message is a fixed text plus the path. A file that exists but lacks the header is 'not a
// registry file', and a folder in its place 'cannot' be read.
TEST_F(Registry, AFileThatIsNoRegistryIsAnErrorNamingIt) {
    struct Case {
        const char* what;
        std::string content; // "" with dir: a folder in its place
        bool folder;
        std::string error;
    } cases[] = {
        {"another format", "REGEDIT4\n", false, "not a registry file: "},
        {"binary", std::string("MZ\0\0", 4), false, "not a registry file: "},
        {"empty", "", false, "not a registry file: "},
        {"a folder", "", true, "cannot read registry file "},
    };
    for (const Case& c : cases) {
        // remove_all first, since the case before may have left a folder at the path.
        std::filesystem::remove_all(system_reg());
        if (c.folder) {
            std::filesystem::create_directories(system_reg());
        } else {
            dir_.write("system.reg", c.content);
        }
        try {
            RegistryFile file(system_reg());
            ADD_FAILURE() << c.what;
        } catch (const RegistryError& error) {
            EXPECT_EQ(std::string(error.what()), c.error + system_reg().string()) << c.what;
        }
    }
    // A missing file also throws when a RegistryFile is built directly, unlike the store, which
    // reads it as empty.
    EXPECT_THROW(RegistryFile(dir_.path() / "missing.reg"), RegistryError);
}

TEST(RegistryFolder, EnvironmentChoosesTheFolder) {
    ScopedEnv home("HOME", "/home/someone");
    ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    {
        // DLN_REGISTRY_DIR wins over the other variables, and the result ends in a separator.
        ScopedEnv dir("DLN_REGISTRY_DIR", "/srv/reg");
        EXPECT_EQ(RegistryStore::default_folder(), std::filesystem::path("/srv/reg/"));
        EXPECT_EQ(RegistryStore().folder(), std::filesystem::path("/srv/reg/"));
    }
    ScopedEnv no_dir("DLN_REGISTRY_DIR", std::nullopt);
    // Without it, XDG_CONFIG_HOME is used, or else HOME/.config, with the program's registry
    // folder appended.
    EXPECT_EQ(RegistryStore::default_folder(),
              std::filesystem::path("/home/someone/.config/dustline-mod-manager/registry/"));
    ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
    EXPECT_EQ(RegistryStore::default_folder(),
              std::filesystem::path("/cfg/dustline-mod-manager/registry/"));
}

TEST(RegistryRoots, ParseRootKeyNames) {
    // Full and short root names match in any case. An empty name, or a prefix of a full name,
    // gives no root.
    const std::pair<const char*, std::optional<RootKey>> cases[] = {
        {"HKEY_LOCAL_MACHINE", RootKey::LocalMachine},
        {"hklm", RootKey::LocalMachine},
        {"HKEY_CURRENT_USER", RootKey::CurrentUser},
        {"HKCU", RootKey::CurrentUser},
        {"hkey_classes_root", RootKey::ClassesRoot},
        {"HKCR", RootKey::ClassesRoot},
        {"HKEY_USERS", RootKey::Users},
        {"HKU", RootKey::Users},
        {"HKEY_CURRENT_CONFIG", RootKey::CurrentConfig},
        {"HKCC", RootKey::CurrentConfig},
        {"", std::nullopt},
        {"HKEY_LOCAL", std::nullopt},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(parse_root_key(name), expected) << name;
    }
}

} // namespace
} // namespace dln::platform
