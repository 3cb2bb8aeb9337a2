// The conformance corpus: every corpus/*.pas runs through `kit_script run`;
// its standard output must equal NAME.out, its exit status NAME.status (0 when
// absent) and, where NAME.stderr exists, its standard error.

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using dln::test::ReadFile;

// The corpus lives in the source tree, not the build tree.
std::string corpus_dir() {
    return dln::test::SourceDir() + "/tests/pascal/corpus";
}

// Only .pas files become cases; the .out, .status and .stderr files beside them are skipped.
// Sorting fixes the order, since directory_iterator order is unspecified.
std::vector<std::string> corpus_scripts() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(corpus_dir())) {
        if (e.path().extension() == ".pas") {
            names.push_back(e.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class Corpus : public ::testing::TestWithParam<std::string> {};

// The script runs with the corpus directory as its working directory and is passed a relative
// name. Stderr is printed on a status mismatch to help diagnose it.
TEST_P(Corpus, MatchesExpectedOutput) {
    const std::string base = corpus_dir() + "/" + GetParam();
    auto r = dln::test::RunProgram(dln::test::BinDir() + "/kit_script",
                                   {"run", GetParam() + ".pas"}, corpus_dir());
    int want_status = 0;
    // stoi skips leading whitespace and stops at the trailing newline, so a file holding "2\n"
    // gives 2.
    if (fs::exists(base + ".status")) {
        want_status = std::stoi(ReadFile(base + ".status"));
    }
    EXPECT_EQ(r.out, ReadFile(base + ".out"));
    EXPECT_EQ(r.status, want_status) << r.err;
    // Stderr is compared only when a .stderr file exists; otherwise any error output is accepted.
    if (fs::exists(base + ".stderr")) {
        EXPECT_EQ(r.err, ReadFile(base + ".stderr"));
    }
}

// Each case is named by its script stem, so stems must be valid gtest names made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Scripts, Corpus, ::testing::ValuesIn(corpus_scripts()),
                         [](const ::testing::TestParamInfo<std::string>& p) { return p.param; });

TEST(KitScript, CheckIsSilentOnSuccessAndReportsErrorsWithPosition) {
    dln::test::TempDir dir;
    dln::test::WriteFile(dir.path() + "/ok.is",
                         "begin\n  if tFileExists(GetDLNPath + 'a.txt') then\n"
                         "    tCopyFileEx(GetExtrPath + 'a', GetDLNPath + 'a', [pcfOverwrite]);\n"
                         "end.\n");
    dln::test::WriteFile(dir.path() + "/bad.is", "begin\n  tCopyFile('a');\nend.\n");
    const std::string ks = dln::test::BinDir() + "/kit_script";

    auto ok = dln::test::RunProgram(ks, {"check", dir.path() + "/ok.is"});
    EXPECT_EQ(ok.status, 0);
    EXPECT_EQ(ok.out + ok.err, "");

    auto bad = dln::test::RunProgram(ks, {"check", dir.path() + "/bad.is"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, dir.path() + "/bad.is:2:3: error: Wrong number of arguments for "
                                    "'tCopyFile': expected 2, found 1\n");
}

// Twice(3) = 6, so a "6" line in the output would mean the script was executed, not just dumped.
TEST(KitScript, DumpPrintsTheCompiledFormOrTheCompileError) {
    dln::test::TempDir dir;
    dln::test::WriteFile(
        dir.path() + "/ok.pas",
        "function Twice(A: Integer): Integer;\nbegin\n  Result := A * 2;\nend;\n"
        "var i: Integer;\nbegin\n  for i := 3 downto 1 do WriteLn(IntToStr(Twice(i)));"
        "\nend.\n");
    dln::test::WriteFile(dir.path() + "/bad.pas", "begin\n  Oops;\nend.\n");
    const std::string ks = dln::test::BinDir() + "/kit_script";

    auto ok = dln::test::RunProgram(ks, {"dump", dir.path() + "/ok.pas"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.err, "");
    // Each routine, then the main block, with the nodes the compiler chose.
    const std::size_t fn = ok.out.find("function Twice");
    const std::size_t main = ok.out.find("\nmain\n");
    ASSERT_NE(fn, std::string::npos) << ok.out;
    ASSERT_NE(main, std::string::npos) << ok.out;
    EXPECT_LT(fn, main);
    EXPECT_NE(ok.out.find("for downto", main), std::string::npos) << ok.out;
    EXPECT_EQ(ok.out.find("\n6\n"), std::string::npos) << "dump must not run the script";

    // A compile error exits with 1, prints nothing on stdout and reports the error position on
    // stderr.
    auto bad = dln::test::RunProgram(ks, {"dump", dir.path() + "/bad.pas"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, dir.path() + "/bad.pas:2:3: error: Unknown identifier 'Oops'\n");
}

// Each case pairs a script body with the exit status expected from the installer check and from
// the uninstaller check. SetDoBackup and pcfDontRegister pass only the installer check,
// CheckMMVersion passes only the uninstaller check, and the last body passes both.
TEST(KitScript, CheckUsesTheUninstallersRegistrations) {
    dln::test::TempDir dir;
    const std::string ks = dln::test::BinDir() + "/kit_script";
    struct Case {
        const char* body;
        int installer, uninstaller;
    } cases[] = {
        {"SetDoBackup(True);", 0, 1},
        {"tCopyFileEx('a', 'b', [pcfDontRegister]);", 0, 1},
        {"if CheckMMVersion(-1, -1) then ;", 1, 0},
        {"tCopyFileEx('a', 'b', [pcfOverwrite, pcfDeleteAfterInstall]);", 0, 0},
    };
    for (const auto& c : cases) {
        std::string file = dir.path() + "/s.is";
        dln::test::WriteFile(file, std::string("begin\n") + c.body + "\nend.\n");
        EXPECT_EQ(dln::test::RunProgram(ks, {"check", file}).status, c.installer) << c.body;
        EXPECT_EQ(dln::test::RunProgram(ks, {"check", "--uninstaller", file}).status, c.uninstaller)
            << c.body;
    }
}

// "sub\part.inc" resolves against the including file's directory to sub/Part.INC, despite the
// backslash and the different letter case.
TEST(KitScript, IncludesResolveNextToTheFileWithWindowsSeparatorsAndAnyCase) {
    dln::test::TempDir dir;
    fs::create_directories(dir.path() + "/sub");
    dln::test::WriteFile(dir.path() + "/sub/Part.INC", "WriteLn('included');\n");
    dln::test::WriteFile(dir.path() + "/main.pas", "begin\n{$I sub\\part.inc}\nend.\n");
    auto r = dln::test::RunProgram(dln::test::BinDir() + "/kit_script",
                                   {"run", dir.path() + "/main.pas"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "included\n");
}

TEST(KitScript, ErrorsInsideAnIncludeNameTheIncludeFile) {
    dln::test::TempDir dir;
    dln::test::WriteFile(dir.path() + "/rb.mmst", "tDeleteFile('x');\n  Oops;\n");
    dln::test::WriteFile(dir.path() + "/u.mmst", "unit uninstall_m;\nbegin\n{$I rb.mmst};\nend.\n");
    auto r = dln::test::RunProgram(dln::test::BinDir() + "/kit_script",
                                   {"check", "--uninstaller", dir.path() + "/u.mmst"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, dir.path() + "/rb.mmst:2:3: error: Unknown identifier 'Oops'\n");
}

// The backslash path with lowercase "data" must reach Data/In.txt. SaveToStream writes
// "first\r\nsecond\r\n" (7 + 8 = 15 bytes), and "tail" brings the size to 19. Reading 5 bytes from
// the start gives "first", hence "first 19". Setting Size to 8 truncates the file to "first\r\ns".
// Opening the missing file raises an exception whose text contains "Unable to open file".
TEST(KitScript, FileStreamsWorkOnRealFilesWithWindowsPaths) {
    dln::test::TempDir dir;
    fs::create_directories(dir.path() + "/Data");
    dln::test::WriteFile(dir.path() + "/Data/In.txt", "first\nsecond\n");
    std::string win = dir.path() + "\\data\\";
    dln::test::WriteFile(
        dir.path() + "/main.pas",
        "var F: TFileStream; L: TStringList; B: string;\n"
        "begin\n"
        "  L := TStringList.Create;\n"
        "  F := TFileStream.Create('" +
            win +
            "in.txt', fmOpenRead);\n"
            "  L.LoadFromStream(F); F.Free;\n"
            "  F := TFileStream.Create('" +
            win +
            "out.bin', fmCreate);\n"
            "  L.SaveToStream(F); F.Write('tail', 4);\n"
            "  F.Position := 0; F.Read(B, 5); WriteLn(B + ' ' + IntToStr(F.Size));\n"
            "  F.Free;\n"
            "  F := TFileStream.Create('" +
            win +
            "out.bin', fmOpenReadWrite);\n"
            "  F.Size := 8; F.Free;\n"
            "  try F := TFileStream.Create('" +
            win +
            "none.txt', fmOpenRead);\n"
            "  except WriteLn(ExceptionParam) end;\n"
            "end.\n");
    auto r = dln::test::RunProgram(dln::test::BinDir() + "/kit_script",
                                   {"run", dir.path() + "/main.pas"});
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_NE(r.out.find('\n'), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "first 19");
    EXPECT_NE(r.out.find("Unable to open file"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFile(dir.path() + "/Data/out.bin"), "first\r\ns");
}

} // namespace
