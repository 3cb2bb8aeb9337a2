// The package builder: record options, packing, refusals, and the script check hook.

#include "archive/archive_error.h"
#include "archive/fixtures.h"
#include "archive/in_archive.h"
#include "common/records.h"
#include "modscript/package_builder.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

namespace dln::archive {
namespace {

namespace fs = std::filesystem;
using modscript::BuildPackage;
using modscript::PackageOptions;
using modscript::ScriptCheckError;
using test::MakeTree;
using test::Snapshot;
using test::TempDir;

// kit_pack runs as a separate program from the build's binary folder, so each test checks its exit
// status and stderr.
std::string KitPack() {
    return test::BinDir() + "/kit_pack";
}

// A name with a space, a non-ASCII folder, an empty file and an empty folder sit next to the
// script whose name matches --id MyMod.
const test::TreeSpec kPackageTree = {{"system/MyMod.is", "program MyMod; begin end."},
                                     {"system/include.inc", "{ shared }"},
                                     {"files/data/trucks/a b.dds", "texture"},
                                     {"files/ünï/empty.txt", ""},
                                     {"files/empty folder/", ""}};

// Extracts with a built-in password, the way the installer and updater do.
fs::path ExtractWith(const fs::path& archive, const fs::path& target, PasswordSetting setting) {
    // The setting picks which built-in password is used. Returning target lets calls chain
    // straight into Snapshot.
    ExtractWithBuiltInPassword(archive, target, setting);
    return target;
}

TEST(KitPack, WritesTheRecordFromItsOptions) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "mod";
    MakeTree(source, kPackageTree);
    const fs::path out = fs::path(dir.path()) / "MyMod.dlnmi";
    // Every record option is given, so the extracted record can be checked field by field.
    const auto run = test::RunProgram(
        KitPack(), {"--id", "MyMod", "--name", "My Mod", "--author", "Ana Autor", "--version",
                    "2.15", "--comments", "Adds trucks.", "--uninstallable", "no", "--min-build",
                    "100", "--out", out.string(), source.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    // A complete tree with full options must give no warning at all.
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;

    // The package password must open it; the patch password, tried at the end, must not.
    const fs::path target =
        ExtractWith(out, fs::path(dir.path()) / "cache", PasswordSetting::Package);
    auto extracted = Snapshot(target);
    const TPackageConfig config = ReadPackageConfig(target / "system/config.spcnf");
    // The record's size is checked exactly, so any change to its layout shows up here.
    EXPECT_EQ(extracted.at("system/config.spcnf").size(), 592u);
    EXPECT_EQ(config.ModID(), "MyMod");
    EXPECT_EQ(config.ModName(), "My Mod");
    EXPECT_EQ(config.Author(), "Ana Autor");
    EXPECT_EQ(config.Comments(), "Adds trucks.");
    EXPECT_EQ(config.VersionMajor(), 2);
    EXPECT_EQ(config.VersionMinor(), 15);
    EXPECT_FALSE(config.Uninstallable());
    EXPECT_EQ(config.MinManagerBuild(), 100);
    // No --max-build was passed, so the record holds -1 there.
    EXPECT_EQ(config.MaxManagerBuild(), -1);
    // Everything else as it was, and the author's folder untouched.
    extracted.erase("system/config.spcnf");
    // The byte-for-byte comparison also covers the space, non-ASCII and empty entries of
    // kPackageTree.
    EXPECT_EQ(extracted, Snapshot(source));
    EXPECT_FALSE(fs::exists(source / "system/config.spcnf"));
    // Not readable with the other password.
    EXPECT_THROW(ExtractWith(out, fs::path(dir.path()) / "other", PasswordSetting::Patch),
                 ArchiveError);
}

TEST(KitPack, WithoutAVersionThePackageSaysOnePointZero) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "mod";
    MakeTree(source, kPackageTree);
    const fs::path out = fs::path(dir.path()) / "MyMod.dlnmi";
    // Only --id and --name are given: a missing --version gives a note on stderr, not an error,
    // and the run still exits 0.
    const auto run = test::RunProgram(
        KitPack(), {"--id", "MyMod", "--name", "My Mod", "--out", out.string(), source.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("note: no --version given; the package says 1.0."), std::string::npos)
        << run.err;
    const fs::path target =
        ExtractWith(out, fs::path(dir.path()) / "cache", PasswordSetting::Package);
    const TPackageConfig config = ReadPackageConfig(target / "system/config.spcnf");
    EXPECT_EQ(config.VersionMajor(), 1);
    EXPECT_EQ(config.VersionMinor(), 0);
}

TEST(KitPack, PacksAnExistingRecordByteForByte) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "mod";
    MakeTree(source, kPackageTree);
    // The record is written into the source folder, so kit_pack, given no record options, must
    // pack it unchanged.
    TPackageConfig config;
    config.SetModID("MyMod");
    config.SetModName("Old name");
    auto raw = config.Bytes();
    raw[200] = 0xAB; // bytes behind a text's length travel unchanged
    raw[582] = 0x7F; // and so does the alignment gap
    const std::string record(reinterpret_cast<const char*>(raw.data()), raw.size());
    test::WriteFile((source / "system/config.spcnf").string(), record);
    const fs::path out = fs::path(dir.path()) / "a.dlnmi";
    const auto run = test::RunProgram(KitPack(), {"--out", out.string(), source.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path target =
        ExtractWith(out, fs::path(dir.path()) / "cache", PasswordSetting::Package);
    // Both snapshots include system/config.spcnf, so the bytes changed at 200 and 582 must survive
    // packing.
    EXPECT_EQ(Snapshot(target), Snapshot(source));
}

TEST(KitPack, RefusesBadInputAndWritesNothing) {
    // A 151-character name must be refused.
    const std::string long151(151, 'n');
    // Length and format errors in options exit 2. A missing record, script or system folder, or an
    // id unusable as a file name or script header, exits 1. message is a piece of stderr that must
    // appear.
    const struct {
        const char* what;
        test::TreeSpec tree;
        std::vector<std::string> options;
        int status;
        const char* message;
    } cases[] = {
        {"name too long",
         kPackageTree,
         {"--id", "MyMod", "--name", long151, "--version", "1.0"},
         2,
         "--name"},
        {"id too long",
         kPackageTree,
         {"--id", "ABCDEFGHIJKLMNO", "--name", "n", "--version", "1.0"},
         2,
         "--id"},
        {"comments too long",
         kPackageTree,
         {"--id", "MyMod", "--name", "n", "--version", "1.0", "--comments", std::string(256, 'c')},
         2,
         "--comments"},
        {"bad version",
         kPackageTree,
         {"--id", "MyMod", "--name", "n", "--version", "1"},
         2,
         "MAJOR.MINOR"},
        {"version of three parts",
         kPackageTree,
         {"--id", "MyMod", "--name", "n", "--version", "2.1.3"},
         2,
         "--version expects MAJOR.MINOR, two whole numbers each 0 or more (like 2.13), not "
         "'2.1.3'. Run kit_pack --help for the usage.\n"},
        {"negative minor",
         kPackageTree,
         {"--id", "MyMod", "--name", "n", "--version", "1.-1"},
         2,
         "not '1.-1'"},
        {"minor with a leading zero",
         kPackageTree,
         {"--id", "MyMod", "--name", "n", "--version", "1.05"},
         2,
         "--version 1.05 would show as 1.5"},
        {"bad build",
         kPackageTree,
         {"--id", "MyMod", "--name", "n", "--version", "1.0", "--min-build", "12x"},
         2,
         "--min-build"},
        {"bad flag",
         kPackageTree,
         {"--id", "MyMod", "--name", "n", "--version", "1.0", "--uninstallable", "maybe"},
         2,
         "--uninstallable"},
        {"no record at all", kPackageTree, {}, 1, "config.spcnf"},
        {"script missing",
         {{"system/Other.is", "x"}, {"files/a", "a"}},
         {"--id", "MyMod", "--name", "n", "--version", "1.0"},
         1,
         "MyMod.is"},
        {"no system folder",
         {{"files/a", "a"}},
         {"--id", "MyMod", "--name", "n", "--version", "1.0"},
         1,
         "system"},
        {"id that cannot name files",
         {{"system/a.is", "x"}},
         {"--id", "../a", "--name", "n", "--version", "1.0"},
         1,
         "identifier"},
        {"id that cannot head the uninstall script",
         {{"system/Diesel-Sounds.is", "begin end."}},
         {"--id", "Diesel-Sounds", "--name", "n", "--version", "1.0"},
         1,
         "The mod identifier 'Diesel-Sounds' may hold only"},
        {"unknown option", kPackageTree, {"--colour", "red"}, 2, "--colour"},
        {"bad password setting",
         kPackageTree,
         {"--password-setting", "other"},
         2,
         "--password-setting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path source = fs::path(dir.path()) / "mod";
        MakeTree(source, c.tree);
        const fs::path out = fs::path(dir.path()) / "out.dlnmi";
        auto args = c.options;
        // --out and the source folder go last, after the case's own options.
        args.insert(args.end(), {"--out", out.string(), source.string()});
        const auto run = test::RunProgram(KitPack(), args);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        if (c.status == 2) {
            // One line, pointing to the usage rather than repeating it.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
            EXPECT_NE(run.err.find("kit_pack --help"), std::string::npos) << run.err;
        }
        // Only the source folder may remain: no output file and nothing left beside it.
        EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{"mod"});
    }
}

TEST(KitPack, RefusesAnOutputInsideThePackedFolder) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "mod";
    MakeTree(source, kPackageTree);
    const auto run =
        test::RunProgram(KitPack(), {"--id", "MyMod", "--name", "n", "--version", "1.0", "--out",
                                     (source / "files/self.dlnmi").string(), source.string()});
    // Status 1 with no file at the output path shows the refusal came before any packing.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("inside"), std::string::npos) << run.err;
    EXPECT_EQ(Snapshot(source), Snapshot(source)); // still readable
    EXPECT_FALSE(fs::exists(source / "files/self.dlnmi"));
}

TEST(KitPack, PatchArchivesUseTheUpdatersPassword) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "patch";
    // A patch tree has no record and no script, and run/ is an empty folder.
    MakeTree(source, {{"system/patch.ini", "[patch]\n"}, {"files/1.dat", "one"}, {"run/", ""}});
    const fs::path out = fs::path(dir.path()) / "patch.7z";
    // No --id or --name: the patch setting packs the folder without asking for record options.
    const auto run = test::RunProgram(
        KitPack(), {"--password-setting", "patch", "--out", out.string(), source.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    const fs::path target =
        ExtractWith(out, fs::path(dir.path()) / "unpacked", PasswordSetting::Patch);
    // Equal snapshots also show that no record is added to a patch archive.
    EXPECT_EQ(Snapshot(target), Snapshot(source));
    try {
        ExtractWith(out, fs::path(dir.path()) / "other", PasswordSetting::Package);
        ADD_FAILURE() << "opened with the package password";
    } catch (const ArchiveError& e) {
        EXPECT_EQ(e.kind(), ArchiveErrorKind::WrongPassword);
    }
}

TEST(KitPack, WarnsAboutWhatIsNotPartOfAPackage) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "mod";
    // notes.txt sits beside system and there is no files folder; both only give warnings.
    MakeTree(source, {{"system/MyMod.is", "program MyMod; begin end."}, {"notes.txt", "mine"}});
    const fs::path out = fs::path(dir.path()) / "a.dlnmi";
    const auto run = test::RunProgram(KitPack(), {"--id", "MyMod", "--name", "n", "--version",
                                                  "1.0", "--out", out.string(), source.string()});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("'notes.txt' is not part of a package"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("no folder 'files'"), std::string::npos) << run.err;
    const auto extracted =
        Snapshot(ExtractWith(out, fs::path(dir.path()) / "c", PasswordSetting::Package));
    // The stray file is left out of the archive rather than packed.
    EXPECT_EQ(extracted.count("notes.txt"), 0u);
    EXPECT_EQ(extracted.count("system/MyMod.is"), 1u);
}

TEST(KitPack, RefusesAnInstallScriptThatDoesNotCompile) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "mod";
    MakeTree(source,
             {{"system/MyMod.is", "begin\r\n  tCopyFileEx('a', 'b', [pcfNoSuchFlag]);\r\nend."},
              {"files/a", "a"}});
    const fs::path out = fs::path(dir.path()) / "a.dlnmi";
    const auto run = test::RunProgram(KitPack(), {"--id", "MyMod", "--name", "n", "--version",
                                                  "1.0", "--out", out.string(), source.string()});
    EXPECT_NE(run.status, 0);
    const std::string where = (source / "system/MyMod.is").string() + ":2:";
    EXPECT_NE(run.err.find(where), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(": error: "), std::string::npos) << run.err;
    // A failed script check leaves no output file.
    EXPECT_FALSE(fs::exists(out));

    // The same script with the flag the installer registers packs fine.
    MakeTree(source,
             {{"system/MyMod.is", "begin\r\n  tCopyFileEx('a', 'b', [pcfOverwrite]);\r\nend."}});
    // MakeTree above does not delete anything, so files/a from the first tree remains; only the
    // script changed.
    const auto fixed = test::RunProgram(KitPack(), {"--id", "MyMod", "--name", "n", "--version",
                                                    "1.0", "--out", out.string(), source.string()});
    EXPECT_EQ(fixed.status, 0) << fixed.err;
    EXPECT_TRUE(fs::exists(out));
}

TEST(PackageBuilder, AFailedScriptCheckWritesNothing) {
    TempDir dir;
    const fs::path source = fs::path(dir.path()) / "mod";
    MakeTree(source, kPackageTree);
    const fs::path out = fs::path(dir.path()) / "a.dlnmi";
    test::WriteFile(out.string(), "previous package");

    TPackageConfig config;
    config.SetModID("MyMod");
    PackageOptions options;
    options.source = source;
    options.output = out;
    options.config = config;
    fs::path checked;
    // The hook gets the script's path. A non-empty answer is treated as compiler diagnostics and
    // stops the build; the second path is not used here.
    options.check_script = [&](const fs::path& script, const fs::path&) {
        checked = script;
        return std::string("MyMod.is(1:7): Error: Identifier expected\n");
    };
    try {
        BuildPackage(options);
        ADD_FAILURE() << "packed a script that does not compile";
    } catch (const ScriptCheckError& e) {
        // The diagnostics come through unchanged.
        EXPECT_EQ(e.Diagnostics(), "MyMod.is(1:7): Error: Identifier expected\n");
    }
    EXPECT_EQ(checked, source / "system/MyMod.is");
    // The existing output is left as it was, neither removed nor truncated.
    EXPECT_EQ(test::ReadFile(out.string()), "previous package");

    // An empty answer counts as a passing check.
    options.check_script = [](const fs::path&, const fs::path&) { return std::string(); };
    const auto summary = BuildPackage(options);
    // The summary takes the id from the record in options.
    EXPECT_EQ(summary.mod_id, "MyMod");
    // The same output path is now overwritten.
    EXPECT_NE(test::ReadFile(out.string()), "previous package");
}

} // namespace
} // namespace dln::archive
