// The generated lines and the replacing copy on their own.

#include "installer/package_fixture.h"
#include "modscript/generated_files.h"
#include "modscript/mod_files.h"
#include "modscript/mod_id.h"
#include "modscript/script_host.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using namespace dln::modscript;

// QuoteScriptPath doubles each apostrophe so a path can sit inside a single-quoted script literal,
// and DeleteLine wraps the quoted path in a tDeleteFile call. JoinCrlf ends every element with
// CRLF, empty ones included, so {"a", "", "b"} gives three terminated lines and an empty list
// gives an empty string, not a lone break.
TEST(GeneratedFiles, QuotedPathsDoubleEveryApostrophe) {
    EXPECT_EQ(QuoteScriptPath("C:\\it's 'x'"), "C:\\it''s ''x''");
    EXPECT_EQ(DeleteLine("a'b"), "tDeleteFile ('a''b');");
    EXPECT_EQ(JoinCrlf({"a", "", "b"}), "a\r\n\r\nb\r\n");
    EXPECT_EQ(JoinCrlf({}), "");
}

// The unit is named after the ModID. before_code comes first, then the delete lines, then
// after_code. An entry holding "\r\n" or a bare "\n" is split into separate lines, so "B1;\r\nB2;"
// becomes two lines.
TEST(GeneratedFiles, UninstallScriptOrderAndCodeLinesSplitAtBreaks) {
    Sandbox box;
    ScriptRunState state;
    state.config.SetModID("Mod_1");
    state.before_code = {"A;", "B1;\r\nB2;"};
    state.delete_lines = {DeleteLine("x")};
    state.after_code = {"C1;\nC2;"};
    EXPECT_EQ(JoinCrlf(UninstallScriptLines(state)),
              Crlf({"unit uninstall_Mod_1;", "begin", "A;", "B1;", "B2;", "tDeleteFile ('x');",
                    "C1;", "C2;", "end."}));
    // Turning on the backup adds two lines to the nine above, giving 11. They land after the
    // delete line at index 5 and before after_code: the backup index's delete line at 6 and the
    // restore include at 7.
    state.do_backup = true;
    std::vector<std::string> lines = UninstallScriptLines(state);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[6], "tDeleteFile ('" + box.manager() + "installed/rbackups/rb_Mod_1.bcp');");
    EXPECT_EQ(lines[7], "{$I rb_Mod_1.mmst};");
}

// The target is spelled Sub/To.txt while the file on disk is sub/to.txt. After
// platform::resolve_path, the copy must replace that existing file, and its 0640 mode must survive
// the replacement.
TEST(GeneratedFiles, CopyReplacesAtomicallyAndKeepsPermissions) {
    TempDir dir;
    const std::string from = dir.path() + "/from", to = dir.path() + "/Sub/To.txt";
    WriteFile(from, "new content");
    fs::create_directories(dir.path() + "/sub");
    WriteFile(dir.path() + "/sub/to.txt", "old");
    ::chmod((dir.path() + "/sub/to.txt").c_str(), 0640);
    // The target comes resolved, as the script host resolves it once per copy.
    EXPECT_TRUE(CopyFileReplacing(from, platform::resolve_path(to)));
    EXPECT_EQ(ReadFile(dir.path() + "/sub/to.txt"), "new content");
    struct stat info {};
    ASSERT_EQ(::stat((dir.path() + "/sub/to.txt").c_str(), &info), 0);
    // Masking with 07777 drops the file-type bits, so only permission and special bits are
    // compared.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    // Failures leave nothing behind: missing source, missing folder, folder as target.
    EXPECT_FALSE(CopyFileReplacing(dir.path() + "/missing", dir.path() + "/sub/x"));
    EXPECT_FALSE(CopyFileReplacing(from, dir.path() + "/none/x"));
    fs::create_directories(dir.path() + "/sub/folder");
    EXPECT_FALSE(CopyFileReplacing(from, dir.path() + "/sub/folder"));
    // After three failed copies the folder holds exactly what was there before, so no failure
    // leaves a temporary file behind.
    EXPECT_EQ(ListDir(dir.path() + "/sub"), (std::vector<std::string>{"folder", "to.txt"}));
}

// The missing file still takes number 0 but writes no backup, so the existing file gets bp_1. Two
// calls leave backup_index at 2 and four restore lines, and the first restore line still names
// bp_0.
TEST(GeneratedFiles, BackupNumbersAreUsedUpEvenWhenTheCopyFails) {
    Sandbox box;
    ScriptRunState state;
    state.config.SetModID("M");
    WriteFile(box.game() + "a", "old a");
    BackUpFile(state, box.game() + "missing");
    BackUpFile(state, box.game() + "a");
    EXPECT_EQ(state.backup_index, 2);
    EXPECT_EQ(ListDir(box.manager() + "backups/M"), std::vector<std::string>{"bp_1.mmbp"});
    EXPECT_EQ(ReadFile(box.manager() + "backups/M/bp_1.mmbp"), "old a");
    ASSERT_EQ(state.restore_lines.size(), 4u);
    EXPECT_EQ(state.restore_lines[0], "tCopyFileEx('" + box.manager() + "backups/M/bp_0.mmbp', '" +
                                          box.game() + "missing', [pcfOverwrite]);");
    // A backup file is never overwritten: one left by an earlier run keeps its
    // bytes, and the next backup takes the next free number.
    WriteFile(box.manager() + "backups/M/bp_2.mmbp", "earlier");
    // bp_2 is already taken, so this backup skips to bp_3 and backup_index ends at 4. The third
    // call's copy line sits at restore_lines[4].
    BackUpFile(state, box.game() + "a");
    EXPECT_EQ(ReadFile(box.manager() + "backups/M/bp_2.mmbp"), "earlier");
    EXPECT_EQ(ReadFile(box.manager() + "backups/M/bp_3.mmbp"), "old a");
    EXPECT_EQ(state.backup_index, 4);
    EXPECT_EQ(state.restore_lines[4], "tCopyFileEx('" + box.manager() + "backups/M/bp_3.mmbp', '" +
                                          box.game() + "a', [pcfOverwrite]);");
}

// Every path is built from the manager folder unless a second argument gives another root, as the
// "/elsewhere/" case shows. BackupFile(12) shows the number going straight into the bp_ name.
TEST(ModFiles, EveryFileOfAModAndTheInstalledMods) {
    Sandbox box;
    const std::string m = box.manager();
    const ModFiles files("Mod_1");
    EXPECT_EQ(files.Record(), m + "installed/configs/Mod_1.uncnf");
    EXPECT_EQ(files.UninstallScript(), m + "installed/uninstalls/uninstall_Mod_1.mmst");
    EXPECT_EQ(files.RestoreFile(), m + "installed/rbackups/rb_Mod_1.mmst");
    EXPECT_EQ(files.RestoreFileName(), "rb_Mod_1.mmst");
    EXPECT_EQ(files.BackupIndex(), m + "installed/rbackups/rb_Mod_1.bcp");
    EXPECT_EQ(files.BackupFolder(), m + "backups/Mod_1");
    EXPECT_EQ(files.BackupFile(12), m + "backups/Mod_1/bp_12.mmbp");
    EXPECT_EQ(ModFiles::RestoreFolder(), m + "installed/rbackups/");
    EXPECT_EQ(ModFiles("A", "/elsewhere/").Record(), "/elsewhere/installed/configs/A.uncnf");

    // Records only: other files and folders of the records folder are no mods.
    WriteFile(m + "installed/configs/B.uncnf", "");
    WriteFile(m + "installed/configs/A.uncnf", "");
    WriteFile(m + "installed/configs/notes.txt", "");
    fs::create_directories(m + "installed/configs/C.uncnf");
    // Only regular files ending in .uncnf count, and the result is sorted. B is written before A
    // yet comes second. notes.txt and the folder named C.uncnf are skipped.
    EXPECT_EQ(ModFiles::InstalledModIDs(), (std::vector<std::string>{"A", "B"}));
}

// IsModIdentifier accepts names that can head a script unit, including a leading underscore or
// digit. UsableModID is wider: it also accepts names with dashes, quotes, spaces, non-ASCII bytes
// or dots. It still rejects empty, "." and ".." names, and any name holding a path separator.
TEST(ModID, OnlyIdentifiersArePackedAndInstalled) {
    for (const char* good : {"A", "Mod_1", "_x", "3D_Trucks", "ABCDEFGHIJKLMN"}) {
        EXPECT_TRUE(IsModIdentifier(good)) << good;
        EXPECT_TRUE(UsableModID(good)) << good;
    }
    // Names a file, yet cannot head a unit: readable as an old record, never installed.
    for (const char* old : {"Diesel-Sounds", "Joe's", "two words",
                            "M\xc3\xb6"
                            "d",
                            "a.b"}) {
        EXPECT_FALSE(IsModIdentifier(old)) << old;
        EXPECT_TRUE(UsableModID(old)) << old;
    }
    for (const char* bad : {"", ".", "..", "../a", "a/b", "a\\b"}) {
        EXPECT_FALSE(IsModIdentifier(bad)) << bad;
        EXPECT_FALSE(UsableModID(bad)) << bad;
    }
    // The rule text quotes the rejected ID back, so the player sees which name failed.
    EXPECT_NE(ModIdentifierRule("Diesel-Sounds").find("'Diesel-Sounds'"), std::string::npos);
}

// Each index is pinned to its exact value, so reordering any of the three mapping tables fails
// here.
TEST(GeneratedFiles, MessageDlgMappings) {
    EXPECT_EQ(MessageDlgKind(0), 48);
    EXPECT_EQ(MessageDlgKind(1), 16);
    EXPECT_EQ(MessageDlgKind(2), 64);
    EXPECT_EQ(MessageDlgKind(3), 32);
    EXPECT_EQ(MessageDlgKind(4), 0);
    const int buttons[] = {0, 2, 1, 5, 4, 3};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(MessageDlgButtons(i), buttons[i]);
    }
    // idOK..idNo (1..7) -> mmr_OK, mmr_CANCEL, mmr_ABORT, mmr_RETRY, mmr_IGNORE, mmr_YES, mmr_NO
    const int results[] = {4, 1, 0, 5, 2, 6, 3};
    for (int id = 1; id <= 7; ++id) {
        EXPECT_EQ(MessageDlgResult(id), results[id - 1]);
    }
}

} // namespace
} // namespace dln::test
