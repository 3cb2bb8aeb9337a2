// Script text as authors save it, and includes that a package would not
// hold, through kit_script and kit_pack as an author runs them.

#include "modscript/script_text.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using modscript::DecodeScriptText;
using modscript::ScriptEncoding;

// The same word in two encodings, so a Windows-1251 case can be checked byte for byte against the
// UTF-8 text it must turn into.
const std::string kRussianUtf8 = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"; // Привет
const std::string kRussian1251 = "\xCF\xF0\xE8\xE2\xE5\xF2";                         // Привет

// Each row gives the bytes as saved, the text DecodeScriptText must return and the encoding it
// must report. The later rows hold byte runs that start like UTF-8 but fail it (a lead byte with
// nothing after it, an overlong form, a surrogate); each expects the whole input to be read as
// Windows-1251 instead, while a valid four-byte sequence stays UTF-8.
TEST(ScriptText, DecodesWhatAuthorsSave) {
    const struct {
        const char* what;
        std::string bytes;
        std::string text;
        ScriptEncoding encoding;
    } cases[] = {
        {"plain ASCII", "begin end.", "begin end.", ScriptEncoding::Utf8},
        {"UTF-8 untouched", "'" + kRussianUtf8 + "'", "'" + kRussianUtf8 + "'",
         ScriptEncoding::Utf8},
        {"byte order mark skipped",
         "\xEF\xBB\xBF"
         "begin end.",
         "begin end.", ScriptEncoding::Utf8WithBom},
        {"Windows-1251 converted", "'" + kRussian1251 + "'", "'" + kRussianUtf8 + "'",
         ScriptEncoding::Windows1251},
        {"1251 punctuation and Yo", "\x85\xA8\xB8\xB9", "\xE2\x80\xA6\xD0\x81\xD1\x91\xE2\x84\x96",
         ScriptEncoding::Windows1251},
        {"a lone UTF-8 lead byte is not UTF-8", "a\xD0", "a\xD0\xA0", ScriptEncoding::Windows1251},
        {"an overlong form is not UTF-8", "\xC0\xAF", "\xD0\x90\xD0\x87",
         ScriptEncoding::Windows1251},
        {"a surrogate is not UTF-8", "\xED\xA0\x80", "\xD0\xBD\xC2\xA0\xD0\x82",
         ScriptEncoding::Windows1251},
        {"four-byte UTF-8 kept", "\xF0\x9F\x9A\x9A", "\xF0\x9F\x9A\x9A", ScriptEncoding::Utf8},
    };
    for (const auto& c : cases) {
        // Names the row in any failure message, since the table alone would not say which case
        // broke.
        SCOPED_TRACE(c.what);
        const auto decoded = DecodeScriptText(c.bytes);
        EXPECT_EQ(decoded.text, c.text);
        EXPECT_EQ(decoded.encoding, c.encoding);
    }
}

// Runs the built kit_script program on script files written into a fresh temporary folder for each
// test.
class KitScriptFiles : public ::testing::Test {
protected:
    RunResult KitScript(std::vector<std::string> args) {
        return RunProgram(BinDir() + "/kit_script", args);
    }
    TempDir dir;
    // Ends in a slash so tests can append plain file names; the messages expected below start with
    // this same prefix because kit_script names files by the path it was given.
    std::string D() const { return dir.path() + "/"; }
};

// A leading byte order mark must be accepted by both commands: check prints nothing at all to
// stderr, and run prints the UTF-8 literal unchanged.
TEST_F(KitScriptFiles, ABomScriptCompilesAndRuns) {
    WriteFile(D() + "bom.is", "\xEF\xBB\xBF"
                              "begin\n  tFileExists('a');\nend.\n");
    RunResult check = KitScript({"check", D() + "bom.is"});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_EQ(check.err, "");
    WriteFile(D() + "bom.pas", "\xEF\xBB\xBF"
                               "begin WriteLn('" +
                                   kRussianUtf8 + "'); end.\n");
    RunResult run = KitScript({"run", D() + "bom.pas"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kRussianUtf8 + "\n");
}

TEST_F(KitScriptFiles, AWindows1251ScriptIsConvertedAndSaidSo) {
    // The main file in 1251, an include with a BOM.
    WriteFile(D() + "texts.inc", "\xEF\xBB\xBF"
                                 "const Hello = '" +
                                     kRussianUtf8 + "';\n");
    // The main file is in Windows-1251 in both a comment and a string literal, while its include
    // is UTF-8 with a mark; the two literals must print as the same UTF-8 bytes, so each file is
    // decoded on its own.
    WriteFile(D() + "old.pas", "{$I texts.inc}\n{ " + kRussian1251 +
                                   " }\nbegin WriteLn(Hello + ' " + kRussian1251 + "'); end.\n");
    RunResult run = KitScript({"run", D() + "old.pas"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kRussianUtf8 + " " + kRussianUtf8 + "\n");
    WriteFile(D() + "old.is", "begin\n  ShowMessage('" + kRussian1251 + "');\nend.\n");
    RunResult check = KitScript({"check", D() + "old.is"});
    EXPECT_EQ(check.status, 0) << check.err;
    // The conversion is reported as a note naming the file, with no line or column, while check
    // still exits with status 0.
    EXPECT_EQ(check.err, D() + "old.is: note: not valid UTF-8, read as Windows-1251\n");
}

TEST_F(KitScriptFiles, AnIncludeOutsideTheScriptsFolderIsRefusedByNameBeforePacking) {
    WriteFile(D() + "shared/common.inc", "procedure Hello; begin end;\n");
    // The include climbs two levels from mod/system into shared/, a folder that the package built
    // from mod/ would not hold.
    WriteFile(D() + "mod/system/MyMod.is",
              "{$I ..\\..\\shared\\common.inc}\nbegin\n  Hello;\nend.\n");
    WriteFile(D() + "mod/files/a.txt", "a");
    RunResult check = KitScript({"check", D() + "mod/system/MyMod.is"});
    // The error sits at 1:1 because the include directive is the first thing in the file.
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err, D() + "mod/system/MyMod.is:1:1: error: Include file "
                               "'..\\..\\shared\\common.inc' lies outside the script's folder; "
                               "only files in that folder and below it are packed with the mod\n");
    // kit_pack must refuse the same include with the same wording and leave no package file
    // behind.
    RunResult pack = RunProgram(BinDir() + "/kit_pack", {"--id", "MyMod", "--name", "My Mod",
                                                         "--out", D() + "out.dlnmi", D() + "mod"});
    EXPECT_EQ(pack.status, 1);
    EXPECT_NE(pack.err.find("'..\\..\\shared\\common.inc' lies outside"), std::string::npos)
        << pack.err;
    EXPECT_FALSE(Exists(D() + "out.dlnmi"));

    // Below the script's folder is fine, with any separators and case.
    WriteFile(D() + "mod/system/inc/Common.INC", "procedure Hello; begin end;\n");
    // Backslashes and another letter case than the file on disk (Common.INC) are accepted.
    WriteFile(D() + "mod/system/MyMod.is", "{$I inc\\common.inc}\nbegin\n  Hello;\nend.\n");
    EXPECT_EQ(KitScript({"check", D() + "mod/system/MyMod.is"}).status, 0);
    // The name climbs out through .. but ends back inside system/inc, so the resolved place
    // decides, not the text of the name.
    WriteFile(D() + "mod/system/MyMod.is", "{$I inc\\..\\..\\system\\inc\\common.inc}\nbegin\n"
                                           "  Hello;\nend.\n");
    EXPECT_EQ(KitScript({"check", D() + "mod/system/MyMod.is"}).status, 0)
        << "a name that ends inside the folder names a file the package holds";
}

// A check loads no library: a missing one is the run's business. It holds a
// Windows routine this system answers to the shape it answers; the author's
// own run calls real libraries.
TEST_F(KitScriptFiles, ExternalDeclarationsAreCheckedWithoutLoadingAnything) {
    // Three declarations: one whose library does not exist, one Windows routine and one routine of
    // the C library; a check must accept the first without finding its library.
    const std::string declarations =
        "function Missing(N: Integer): Integer; external 'dln_nothing@dln_no_such_library';\n"
        "function GetTickCount: Cardinal; external 'GetTickCount@kernel32.dll stdcall';\n"
        "function labs(X: Int64): Int64; external 'labs@c';\n";
    struct Case {
        const char* what;
        std::string body;
        int check_status;
        std::string check_err;
    };
    const std::vector<Case> cases = {
        {"declared and called", "begin\n  if Missing(1) = labs(-2) then tFileExists('a');\nend.\n",
         0, ""},
        {"a Windows routine in another shape",
         "function GetTickCount64(X: Integer): Int64; external 'GetTickCount@kernel32';\n"
         "begin\nend.\n",
         1,
         "x.is:4:1: error: 'GetTickCount' of 'kernel32' is answered as 'function GetTickCount: "
         "Cardinal;'; declare it with parameters of those kinds\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(D() + "x.is", declarations + c.body);
        RunResult check = KitScript({"check", D() + "x.is"});
        EXPECT_EQ(check.status, c.check_status) << check.err;
        // Expected messages are kept without the folder, which is prepended only when a message is
        // expected, so an empty one stays empty.
        EXPECT_EQ(check.err, c.check_err.empty() ? "" : D() + c.check_err);
    }
    // The run calls labs with a value beyond 32 bits, which must come back whole, and calls
    // Missing last: the earlier output is already written when the missing library fails the run
    // with status 2.
    WriteFile(D() + "run.pas", declarations + "begin\n  WriteLn(IntToStr(labs(-5000000000)));\n"
                                              "  if GetTickCount > 0 then WriteLn('ticks');\n"
                                              "  Missing(1);\nend.\n");
    RunResult run = KitScript({"run", D() + "run.pas"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "5000000000\nticks\n");
    EXPECT_NE(run.err.find("Library 'dln_no_such_library' of routine 'dln_nothing' not found"),
              std::string::npos)
        << run.err;
}

} // namespace
} // namespace dln::test
