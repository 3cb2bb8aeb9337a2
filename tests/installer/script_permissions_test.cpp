// Where scripts may write and what they may start: the judgement of places,
// the questions (once per folder), links, and how ShellExec takes its target.

#include "common/language.h"
#include "format/format.h"
#include "modscript/script_permissions.h"
#include "pascal/engine.h"
#include "testkit/recording_presenter.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using modscript::JudgeWrite;
using modscript::StartKind;
using modscript::Verdict;
using modscript::WriteKind;
using modscript::WritePlaces;

// None of these paths are created on disk. Each case pairs a path and a write kind with the
// verdict JudgeWrite must give. So one folder can get different verdicts by kind: the game folder
// is Free to make but Ask to remove as a whole, and the cache is Free to make but Never to remove.
TEST(JudgeWrite, EachPlaceByKind) {
    const std::string home = "/home/u";
    const std::string game = home + "/Games/dustline";
    const std::string user = home + "/Documents/My Games/Dustline";
    const std::string skins = home + "/Documents/My Games/DustlineMySkins";
    const std::string m = home + "/.local/share/QOX/Manager";
    WritePlaces places;
    // The cache folder is listed both in free and as places.cache. The cases expect files and the
    // folder itself to be Free there, while removing the cache tree is Never.
    places.free = {game, user, skins, m + "/cashe"};
    places.manager = m;
    places.cache = m + "/cashe";
    places.home = home;
    // own holds this mod's backup folder and its backup index file. Writes inside or on them are
    // expected Free, while another mod's backups and the restore file beside the index are Never.
    places.own = {m + "/backups/Mod", m + "/installed/rbackups/rb_Mod.bcp"};

    struct Case {
        const char* what;
        std::string path;
        WriteKind kind;
        Verdict expected;
    };
    const std::vector<Case> cases = {
        {"game file", game + "/data/a.dds", WriteKind::File, Verdict::Free},
        {"game subfolder made", game + "/data/new", WriteKind::Folder, Verdict::Free},
        {"game subfolder removed", game + "/data", WriteKind::Tree, Verdict::Free},
        {"game folder made (it is there)", game, WriteKind::Folder, Verdict::Free},
        {"whole game folder removed", game, WriteKind::Tree, Verdict::Ask},
        {"a folder whose name only begins like the game's", game + "2/a", WriteKind::File,
         Verdict::Ask},
        {"beside the game", home + "/Games/notes.txt", WriteKind::File, Verdict::Ask},
        {"game user folder", user + "/profiles/p.cfg", WriteKind::File, Verdict::Free},
        {"skins folder", skins + "/truck.dds", WriteKind::File, Verdict::Free},
        {"documents removed", home + "/Documents", WriteKind::Tree, Verdict::Ask},
        {"folder elsewhere made", "/opt/x", WriteKind::Folder, Verdict::Ask},
        {"start-up file right in home", home + "/.bashrc", WriteKind::File, Verdict::Never},
        {"home removed", home, WriteKind::Tree, Verdict::Never},
        {"folder holding home removed", "/home", WriteKind::Tree, Verdict::Never},
        {"root removed", "/", WriteKind::Tree, Verdict::Never},
        {"file right in root", "/evil", WriteKind::File, Verdict::Never},
        {"manager program", m + "/kit_revert", WriteKind::File, Verdict::Never},
        {"another mod's record", m + "/installed/configs/Other.uncnf", WriteKind::File,
         Verdict::Never},
        {"an uninstall script", m + "/installed/uninstalls/uninstall_Mod.mmst", WriteKind::File,
         Verdict::Never},
        {"folder holding the manager removed", home + "/.local/share", WriteKind::Tree,
         Verdict::Never},
        {"payload in the cache", m + "/cashe/files/a.txt", WriteKind::File, Verdict::Free},
        {"cache folder made", m + "/cashe", WriteKind::Folder, Verdict::Free},
        {"cache folder removed", m + "/cashe", WriteKind::Tree, Verdict::Never},
        {"own backup", m + "/backups/Mod/bp_0.mmbp", WriteKind::File, Verdict::Free},
        {"own backup folder removed", m + "/backups/Mod", WriteKind::Tree, Verdict::Free},
        {"another mod's backup", m + "/backups/Other/bp_0.mmbp", WriteKind::File, Verdict::Never},
        {"own backup index", m + "/installed/rbackups/rb_Mod.bcp", WriteKind::File, Verdict::Free},
        {"own restore file", m + "/installed/rbackups/rb_Mod.mmst", WriteKind::File,
         Verdict::Never},
    };
    for (const Case& c : cases) {
        // All cases share one EXPECT line, so SCOPED_TRACE labels a failure with the case's
        // description.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(JudgeWrite(places, c.path, c.kind), c.expected);
    }
    // AskedFolder names the folder a question is about. For a File it is the parent (home/Games
    // for notes.txt); for a Tree it is the removed path itself (Documents).
    EXPECT_EQ(modscript::AskedFolder(home + "/Games/notes.txt", WriteKind::File), home + "/Games");
    EXPECT_EQ(modscript::AskedFolder(home + "/Documents", WriteKind::Tree), home + "/Documents");
}

// Unlike the JudgeWrite test, this fixture builds real folders under the sandbox root, so
// WritePolicy can follow links there and keep answers per folder.
class WritePolicyTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({});
        // The expected refusal texts are built from root, and the policy reports paths where they
        // really lead. So root is resolved once here, or texts built through a linked sandbox path
        // would differ.
        root = fs::canonical(box.root()).string();
        fs::create_directories(root + "/game/Data");
        fs::create_directories(root + "/elsewhere/deeper");
        // Only the game folder and the cache are free. root itself and root/elsewhere are neither
        // free nor never-writable, so writes there lead to a question.
        places.free = {root + "/game", root + "/manager/cashe"};
        places.manager = root + "/manager";
        places.cache = root + "/manager/cashe";
        places.home = root + "/home";
        // The mod name is the first argument of message 100, the question text built by Question.
        state.config.SetModName("Test Mod");
        // A non-silent run lets the policy show questions through the presenter; the silent test
        // sets this to true.
        state.silent = false;
    }
    // DLN_ANSWERS lives in the process environment, so it is cleared here to keep one test's
    // answers from reaching the next.
    void TearDown() override { ::unsetenv("DLN_ANSWERS"); }

    std::string Question(const std::string& path, const std::string& folder) const {
        return Format(GetMessageString(100), {"Test Mod", path, folder});
    }
    // The refusal's text, or "" when the write is allowed.
    static std::string Refusal(modscript::WritePolicy& policy, const std::string& path,
                               WriteKind kind = WriteKind::File, bool follows_link = false) {
        // Check either returns or throws a ScriptError whose param is the refusal text. Refusal
        // folds both outcomes into one string, with an empty string meaning the write is allowed.
        try {
            policy.Check(path, kind, follows_link);
            return {};
        } catch (const pascal::ScriptError& e) {
            return e.param();
        }
    }

    Sandbox box;
    // presenter records each message box the policy shows and hands out the queued answers in
    // turn.
    RecordingPresenter presenter;
    std::string root;
    WritePlaces places;
    modscript::ScriptRunState state;
};

TEST_F(WritePolicyTest, AsksOncePerFolderAndKeepsTheAnswer) {
    modscript::WritePolicy policy(places, state);
    // The first question gets Yes and the second No; the counts below rely on exactly two
    // questions being asked.
    presenter.answers = {idYes, idNo};
    const std::string elsewhere = root + "/elsewhere";
    // The first write asks about root/elsewhere and gets Yes. b.txt and deeper/c.txt then pass
    // without a box, so one Yes covers the folder and its subfolders.
    EXPECT_EQ(Refusal(policy, elsewhere + "/a.txt"), "");
    EXPECT_EQ(Refusal(policy, elsewhere + "/b.txt"), "");
    EXPECT_EQ(Refusal(policy, elsewhere + "/deeper/c.txt"), "");
    // The game folder is free, so this write neither asks nor uses up an answer.
    EXPECT_EQ(Refusal(policy, root + "/game/Data/free.txt"), "");
    // Another folder is asked about on its own; a No stays a No.
    EXPECT_EQ(Refusal(policy, root + "/other.txt"),
              Format(GetMessageString(101), {root + "/other.txt"}));
    // root was already asked about and answered No, so other2.txt is refused again without a new
    // question.
    EXPECT_EQ(Refusal(policy, root + "/other2.txt"),
              Format(GetMessageString(101), {root + "/other2.txt"}));
    EXPECT_EQ(presenter.Texts(), (std::vector<std::string>{
                                     Question(elsewhere + "/a.txt", elsewhere),
                                     Question(root + "/other.txt", root),
                                 }));
    // The question offers Yes and No, with No as the default button.
    EXPECT_EQ(presenter.boxes.front().buttons, mbYesNo | mbDefButton2);
    // Never-writable places are refused without a question.
    EXPECT_EQ(Refusal(policy, root + "/manager/kit_revert"),
              Format(GetMessageString(102), {root + "/manager/kit_revert"}));
    // Still two boxes: a Never refusal shows no question.
    EXPECT_EQ(presenter.boxes.size(), 2u);
}

TEST_F(WritePolicyTest, SilentRunsAreRefusedUnlessAnswersStandIn) {
    state.silent = true;
    {
        // When silent and DLN_ANSWERS is unset, the question is never shown and the write is
        // refused.
        modscript::WritePolicy policy(places, state);
        EXPECT_EQ(Refusal(policy, root + "/elsewhere/a.txt"),
                  Format(GetMessageString(101), {root + "/elsewhere/a.txt"}));
        EXPECT_TRUE(presenter.boxes.empty());
    }
    {
        ::setenv("DLN_ANSWERS", "yes", 1);
        // The policy is built after setenv, and the single queued yes answers its one question.
        modscript::WritePolicy policy(places, state);
        EXPECT_EQ(Refusal(policy, root + "/elsewhere/a.txt"), "");
    }
    {
        // Answers used up: the default, No.
        modscript::WritePolicy policy(places, state);
        // DLN_ANSWERS still holds "yes" here, yet a new policy is expected to refuse. So each
        // answer in it counts once per process, not once per policy.
        EXPECT_NE(Refusal(policy, root + "/elsewhere/a.txt"), "");
    }
}

TEST_F(WritePolicyTest, PathsAreJudgedWhereTheyReallyLead) {
    // Every link lies inside the free game folder. Each case checks that the verdict follows the
    // link's target: home, elsewhere, a file there, a file not yet there, or a link to a link.
    fs::create_symlink(root + "/home", root + "/game/Data/home");
    fs::create_symlink(root + "/elsewhere", root + "/game/Data/away");
    WriteFile(root + "/elsewhere/target.txt", "theirs");
    fs::create_symlink(root + "/elsewhere/target.txt", root + "/game/Data/file_link");
    fs::create_symlink(root + "/elsewhere/new.txt", root + "/game/Data/dangling");
    fs::create_symlink(root + "/game/Data/file_link", root + "/game/Data/link_to_link");
    modscript::WritePolicy policy(places, state);
    // The refusal names the resolved path under root/home, not the path through the link.
    const std::string never_home = Format(GetMessageString(102), {root + "/home/.profile"});
    struct Case {
        const char* what;
        std::string path;
        // follows_link true means the write goes through a final link to its target. False means
        // the link itself is replaced, as a rename does.
        bool follows_link;
        std::string refusal; // "" when free
        bool asked;
    };
    const std::vector<Case> cases = {
        {"a folder link to home", root + "/game/Data/home/.profile", false, never_home, false},
        {"a folder link elsewhere", root + "/game/Data/away/x.txt", false,
         Format(GetMessageString(101), {root + "/elsewhere/x.txt"}), true},
        // A rename replaces the link itself, inside the game folder.
        {"a file link replaced", root + "/game/Data/file_link", false, "", false},
        {"a file link written through", root + "/game/Data/file_link", true,
         Format(GetMessageString(101), {root + "/elsewhere/target.txt"}), false},
        {"a link to a file not there yet", root + "/game/Data/dangling", true,
         Format(GetMessageString(101), {root + "/elsewhere/new.txt"}), false},
        {"a link to a link", root + "/game/Data/link_to_link", true,
         Format(GetMessageString(101), {root + "/elsewhere/target.txt"}), false},
        {"a relative path", "game/Data/rel.txt", false, "", false},
    };
    // The relative case is resolved against the working folder, so the test moves into root and
    // restores the old folder afterwards.
    const std::string cwd = fs::current_path().string();
    fs::current_path(root);
    // All cases share one policy and run in order. The folder-link case asks about root/elsewhere
    // and, with no queued answer, is refused. Later cases that resolve into root/elsewhere are
    // refused without a box because that No is kept.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Boxes are counted before each case so asked can be checked case by case.
        const std::size_t boxes = presenter.boxes.size();
        EXPECT_EQ(Refusal(policy, c.path, WriteKind::File, c.follows_link), c.refusal);
        EXPECT_EQ(presenter.boxes.size(), boxes + (c.asked ? 1 : 0));
    }
    fs::current_path(cwd);
}

TEST(ClassifyStart, DocumentsFoldersAddressesAndPrograms) {
    TempDir dir;
    // Expected targets are resolved paths, so the temporary folder is resolved first.
    const std::string d = fs::canonical(dir.path()).string();
    WriteFile(d + "/Readme.txt", "read me");
    // Only tool gets the execute bits, so it is expected to start as a Program while Readme.txt
    // opens through the desktop.
    WriteFile(d + "/tool", "#!/bin/sh\n");
    ::chmod((d + "/tool").c_str(), 0755);
    WriteFile(d + "/setup.exe", "MZ");
    WriteFile(d + "/run.desktop", "[Desktop Entry]\n");
    fs::create_directories(d + "/Folder");
    // The shell lives in /bin on some systems and only in /usr/bin on others.
    const std::string sh = fs::exists("/bin/sh") ? "/bin/sh" : "/usr/bin/sh";
    struct Case {
        std::string file_name;
        StartKind kind;
        std::string target;
    };
    const std::vector<Case> cases = {
        {d + "/Readme.txt", StartKind::Desktop, d + "/Readme.txt"},
        {d + "\\README.TXT", StartKind::Desktop, d + "/Readme.txt"},
        {d + "/Folder", StartKind::Desktop, d + "/Folder"},
        {"https://example.org/mod?a=1", StartKind::Desktop, "https://example.org/mod?a=1"},
        {"MAILTO:author@example.org", StartKind::Desktop, "MAILTO:author@example.org"},
        {"steam://run/123", StartKind::Program, "steam://run/123"},
        {d + "/tool", StartKind::Program, d + "/tool"},
        {d + "/setup.exe", StartKind::Program, d + "/setup.exe"},
        {d + "/run.desktop", StartKind::Program, d + "/run.desktop"},
        {sh, StartKind::Program, sh},
        {d + "/missing.txt", StartKind::Nothing, ""},
        {"C:\\missing.txt", StartKind::Nothing, ""},
        {"", StartKind::Nothing, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file_name);
        const modscript::StartTarget start = modscript::ClassifyStart(c.file_name);
        EXPECT_EQ(start.kind, c.kind);
        EXPECT_EQ(start.target, c.target);
    }
    // A bare name is looked up like a program the system starts.
    const modscript::StartTarget bare = modscript::ClassifyStart("sh");
    EXPECT_EQ(bare.kind, StartKind::Program);
    EXPECT_TRUE(bare.target.ends_with("/sh")) << bare.target;
}

} // namespace
} // namespace dln::test
