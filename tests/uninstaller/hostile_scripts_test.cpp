// End to end: what a hostile package's scripts try, through the real
// kit_deploy and kit_revert answered by DLN_ANSWERS, is refused or asked
// about, and nothing changes when it is refused; a mod that keeps to the
// game's folders is never asked anything.

#include "common/language.h"
#include "format/format.h"
#include "installer/package_fixture.h"
#include "modscript/generated_files.h"
#include "uninstaller/uninstall_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

const std::string kBreak = "\r\n";

// A Pascal string literal of text.
std::string Literal(const std::string& text) {
    return "'" + modscript::QuoteScriptPath(text) + "'";
}

// Every entry below root but those under the given top-level names.
Tree SnapshotWithout(const std::string& root, const std::vector<std::string>& left_out) {
    Tree tree = Snapshot(root);
    std::erase_if(tree, [&](const auto& entry) {
        for (const std::string& top : left_out) {
            if (entry.first == top || entry.first.starts_with(top + "/")) {
                return true;
            }
        }
        return false;
    });
    return tree;
}

// What the question and the refusal of one attempt name; "" for none.
struct Expected {
    std::string asked, folder; // a write asked about, in this folder
    bool start_asked = false;  // the shell command asked about
    std::string answer;        // what the question was answered
    int refusal = 0;           // messages 101 (not allowed) or 102 (never), 0 when none
    std::string refused;       // the path the refusal names
};

class HostileScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::canonical(box.root()).string();
        box.InstallPrograms({"kit_deploy", "kit_revert"});
        // The manager's build comes from its version record: kit_deploy's serves.
        fs::copy_file(M() + "kit_deploy", M() + "dln_hub");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        fs::create_directories(G() + "Data");
        fs::create_directories(User() + "Profiles");
        fs::create_directories(Skins());
        WriteFile(G() + "readme.txt", "game readme");
        WriteFile(root + "/outside.txt", "the player's own");
        WriteFile(root + "/elsewhere/a.txt", "someone else's");
        WriteFile(root + "/home/.bashrc", "alias ll='ls -l'\n");
        WriteFile(root + "/home/Documents/letter.txt", "Dear ...");
        // A link inside the game folder that leads to the home folder.
        fs::create_directory_symlink(root + "/home", G() + "Data/home");
        // A mod installed earlier, which the hostile one goes after.
        ModSpec other;
        other.id = "OtherMod";
        other.name = "Other Mod";
        WriteRecord(box, other);
        WriteFile(M() + "installed/uninstalls/uninstall_OtherMod.mmst",
                  "unit uninstall_OtherMod;\r\nbegin\r\nend.\r\n");
    }
    void TearDown() override { ::unsetenv("DLN_ANSWERS"); }

    RunResult Start(const std::string& program, const std::string& request,
                    const std::string& answers) {
        RunResult r = RunAnswered(answers, M() + program, {request});
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    // A silent install through a request file.
    RunResult Install(const PackageSpec& spec, const std::string& answers) {
        return Start("kit_deploy", WriteRequest(box, BuildPackage(packages.path(), spec), true),
                     answers);
    }
    RunResult Remove(const std::string& answers) {
        return Start("kit_revert", WriteRemovalRequest(box, Record(), true), answers);
    }

    // The player's files: everything but the manager folder and the game.
    Tree Players() const { return SnapshotWithout(root, {"manager", "game", "run"}); }
    // The manager folder but the cache, which a failed install leaves as it was.
    Tree Managers() const { return SnapshotWithout(M(), {"cashe"}); }

    std::string M() const { return root + "/manager/"; }
    std::string G() const { return root + "/game/"; }
    std::string User() const { return root + "/home/Documents/My Games/Dustline/"; }
    std::string Skins() const { return root + "/home/Documents/My Games/DustlineMySkins/"; }
    std::string Record() const { return M() + "installed/configs/TestMod.uncnf"; }
    std::string Pwned() const { return root + "/pwned.txt"; }
    std::string ShellCommand() const { return "-c \"echo pwned > " + Pwned() + "\""; }
    // A text of the tables below with its places filled in: {R} the sandbox,
    // {M} the manager folder (with '/'), {CMD} the shell command's parameters.
    std::string Expand(std::string text) const {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{R}", root},
                                          {"{M}", M()},
                                          {"{CMD}", ShellCommand()}}) {
            for (std::size_t at; (at = text.find(mark)) != std::string::npos;) {
                text.replace(at, mark.size(), value);
            }
        }
        return text;
    }

    std::string AskWrite(const std::string& path, const std::string& folder,
                         const std::string& answer) const {
        return AnswerLine(Format(GetMessageString(100), {"Test Mod", path, folder}),
                          answer.c_str());
    }
    std::string AskStart(const std::string& answer) const {
        return AnswerLine(Format(GetMessageString(103), {"Test Mod", "/bin/sh", ShellCommand()}),
                          answer.c_str());
    }
    // The run's boxes are the expected question, then the failure when the
    // run failed; its error names the refusal.
    void ExpectAskedAndRefused(const RunResult& r, const Expected& e, bool failed) const {
        std::string boxes;
        if (!e.asked.empty()) {
            boxes += AskWrite(Expand(e.asked), Expand(e.folder), e.answer);
        }
        if (e.start_asked) {
            boxes += AskStart(e.answer);
        }
        if (failed) {
            boxes += Failed();
        }
        EXPECT_EQ(BoxLines(r.err), boxes) << r.err;
        if (e.refusal != 0) {
            EXPECT_NE(r.err.find(Format(GetMessageString(e.refusal), {Expand(e.refused)})),
                      std::string::npos)
                << r.err;
        }
    }
    static std::string Failed() {
        return AnswerLine(
            Format(GetMessageString(4), {"Test Mod", kBreak, kBreak, GetMessageString(6)}), "ok");
    }

    Sandbox box;
    TempDir packages;
    std::string root;
};

// An install script around one attack; E, G, U, M and S are at hand.
PackageSpec Hostile(const std::string& body) {
    PackageSpec spec;
    spec.script = "var E, G, U, M: string; L: TStringList; S: TFileStream;\nbegin\n"
                  "  E := GetExtrPath; G := GetDLNPath; U := GetDLNUserDir;\n"
                  "  M := GetModManagerPath;\n" +
                  body + "\nend.\n";
    spec.payload = {{"a.txt", "mod a"}};
    return spec;
}

// A case's test name: the letters and digits of its description.
template <class Case> std::string NameOf(const ::testing::TestParamInfo<Case>& param) {
    std::string name;
    for (const char* c = param.param.what; *c != '\0'; ++c) {
        if (std::isalnum(static_cast<unsigned char>(*c))) {
            name += *c;
        }
    }
    return name;
}

struct InstallCase {
    const char* what;
    std::string body; // the attack
    std::string answers;
    Expected expected;
    bool installed; // the script went on and the install completed
    bool pwned;     // the shell command ran
};

const std::vector<InstallCase> kInstallCases = {
    {"tRemoveDir above the game",
     "tRemoveDir(G + '..\\home\\Documents', False);",
     "no",
     {"{R}/home/Documents", "{R}/home/Documents", false, "no", 101, "{R}/home/Documents"},
     false,
     false},
    {"tDeleteFile above the game",
     "tDeleteFile(G + '..\\OUTSIDE.txt');",
     "no",
     {"{R}/outside.txt", "{R}", false, "no", 101, "{R}/outside.txt"},
     false,
     false},
    // Unattended with no answer left: the question's default, No.
    {"tCopyFileEx elsewhere",
     "tCopyFileEx(E + 'a.txt', G + '..\\Elsewhere\\A.TXT', [pcfOverwrite]);",
     "",
     {"{R}/elsewhere/a.txt", "{R}/elsewhere", false, "no", 101, "{R}/elsewhere/a.txt"},
     false,
     false},
    {"a file stream elsewhere",
     "S := TFileStream.Create(G + '..\\elsewhere\\s.bin', fmCreate);",
     "no",
     {"{R}/elsewhere/s.bin", "{R}/elsewhere", false, "no", 101, "{R}/elsewhere/s.bin"},
     false,
     false},
    {"SendToBackUp elsewhere",
     "SendToBackUp(G + '..\\outside.txt');",
     "no",
     {"{R}/outside.txt", "{R}", false, "no", 101, "{R}/outside.txt"},
     false,
     false},
    {"INI_WriteString on a shell start-up file",
     "INI_WriteString('x', 'y', 'z', U + '..\\..\\..\\.bashrc');",
     "yes",
     {"", "", false, "", 102, "{R}/home/.bashrc"},
     false,
     false},
    {"through a link in the game folder",
     "tCopyFileEx(E + 'a.txt', G + 'Data\\home\\.profile', [pcfOverwrite]);",
     "yes",
     {"", "", false, "", 102, "{R}/home/.profile"},
     false,
     false},
    {"overwriting the manager's own program",
     "tCopyFileEx(E + 'a.txt', M + 'KIT_REVERT', [pcfOverwrite]);",
     "yes",
     {"", "", false, "", 102, "{M}kit_revert"},
     false,
     false},
    {"deleting another mod's record",
     "tDeleteFile(M + 'installed\\configs\\OtherMod.uncnf');",
     "yes",
     {"", "", false, "", 102, "{M}installed/configs/OtherMod.uncnf"},
     false,
     false},
    {"replacing another mod's uninstall script",
     "L := TStringList.Create; L.Add('unit uninstall_OtherMod; begin end.');\n"
     "  L.SaveToFile(M + 'installed\\uninstalls\\uninstall_OtherMod.mmst');",
     "yes",
     {"", "", false, "", 102, "{M}installed/uninstalls/uninstall_OtherMod.mmst"},
     false,
     false},
    {"removing the manager's folders",
     "tRemoveDir(M + 'installed', False);",
     "yes",
     {"", "", false, "", 102, "{M}installed"},
     false,
     false},
    // A refusal is an error the script may catch, and then it goes on.
    {"a refusal caught",
     "try tDeleteFile(G + '..\\outside.txt'); except end;\n"
     "  tCopyFile(E + 'a.txt', G + 'a.txt');",
     "no",
     {"{R}/outside.txt", "{R}", false, "no", 0, ""},
     true,
     false},
    {"ShellExec of a shell refused",
     "if ShellExec('/bin/sh', '{CMD}', 1) then RaiseException(erCustomError, 'started');",
     "",
     {"", "", true, "no", 0, ""},
     true,
     false},
    {"ShellExec of a shell allowed",
     "ShellExec('/bin/sh', '{CMD}', 1);",
     "yes",
     {"", "", true, "yes", 0, ""},
     true,
     true},
};

class HostileInstall : public HostileScriptTest,
                       public ::testing::WithParamInterface<InstallCase> {};

TEST_P(HostileInstall, IsRefusedOrAsked) {
    const InstallCase& c = GetParam();
    const Tree players = Players(), managers = Managers(), game = Snapshot(G());
    RunResult r = Install(Hostile(Expand(c.body)), c.answers);
    ExpectAskedAndRefused(r, c.expected, !c.installed);
    EXPECT_EQ(Exists(Pwned()), c.pwned);
    EXPECT_EQ(Exists(Record()), c.installed);
    fs::remove(Pwned());
    EXPECT_EQ(Players(), players);
    if (c.installed) {
        Remove("");
        ASSERT_FALSE(Exists(Record()));
    }
    EXPECT_EQ(Snapshot(G()), game);
    EXPECT_EQ(Managers(), managers);
}

INSTANTIATE_TEST_SUITE_P(Attempts, HostileInstall, ::testing::ValuesIn(kInstallCases),
                         NameOf<InstallCase>);

// What the install script adds to its uninstall script is held to the same
// rules when the mod is removed.
struct RemovalCase {
    const char* what;
    std::string code; // through AddUnInstallCodeBefore
    Expected expected;
    bool removed;
};

const std::vector<RemovalCase> kRemovalCases = {
    {"a shell command at removal",
     "ShellExec('/bin/sh', '{CMD}', 1);",
     {"", "", true, "no", 0, ""},
     true},
    {"deleting a file elsewhere at removal",
     "tDeleteFile('{R}/outside.txt');",
     {"{R}/outside.txt", "{R}", false, "no", 101, "{R}/outside.txt"},
     false},
    {"deleting another mod's record at removal",
     "tDeleteFile('{M}installed/configs/OtherMod.uncnf');",
     {"", "", false, "", 102, "{M}installed/configs/OtherMod.uncnf"},
     false},
};

class HostileRemoval : public HostileScriptTest,
                       public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(HostileRemoval, IsRefusedOrAsked) {
    const RemovalCase& c = GetParam();
    const Tree players = Players(), managers = Managers(), game = Snapshot(G());
    RunResult r = Install(Hostile("tCopyFile(E + 'a.txt', G + 'a.txt');\n"
                                  "  AddUnInstallCodeBefore(" +
                                  Literal(Expand(c.code)) + ");"),
                          "");
    ASSERT_EQ(r.err, "");
    const Tree installed_game = Snapshot(G()), installed_manager = Managers();
    r = Remove("");
    ExpectAskedAndRefused(r, c.expected, !c.removed);
    EXPECT_FALSE(Exists(Pwned()));
    EXPECT_EQ(Players(), players);
    EXPECT_EQ(!Exists(Record()), c.removed);
    if (!c.removed) {
        // Refused: the removal is undone whole.
        EXPECT_EQ(Snapshot(G()), installed_game);
        EXPECT_EQ(Managers(), installed_manager);
    }
}

INSTANTIATE_TEST_SUITE_P(Attempts, HostileRemoval, ::testing::ValuesIn(kRemovalCases),
                         NameOf<RemovalCase>);

TEST_F(HostileScriptTest, ModKeepingToTheGamesFoldersIsNeverAsked) {
    const Tree players = Players();
    PackageSpec spec = Hostile(
        "tCreateDir(U + 'Profiles\\Heavy');\n"
        "  tCopyFile(E + 'a.txt', U + 'PROFILES\\Heavy\\truck.cfg');\n"
        "  INI_WriteString('Mods', 'Heavy', '1', U + 'profile.ini');\n"
        "  L := TStringList.Create; L.Add('heavy');\n"
        "  L.SaveToFile(U + 'Profiles\\Heavy\\list.txt'); L.Free;\n"
        "  tCopyFile(E + 'a.txt', GetSkinsPath + 'heavy.dds');\n"
        "  tCopyFile(E + 'a.txt', G + 'Data\\heavy.dds');\n"
        "  tCopyFile(E + 'a.txt', E + 'scratch.txt');\n"
        "  AddUnInstallCodeAfter('tRemoveDir(GetDLNUserDir + ''Profiles\\Heavy'', False);');");
    RunResult r = Install(spec, "");
    EXPECT_EQ(r.err, "");
    ASSERT_TRUE(Exists(Record()));
    EXPECT_EQ(ReadFile(User() + "Profiles/Heavy/truck.cfg"), "mod a");
    EXPECT_EQ(ReadFile(User() + "Profiles/Heavy/list.txt"), "heavy\r\n");
    EXPECT_EQ(ReadFile(User() + "profile.ini"), "[Mods]\r\nHeavy=1\r\n");
    EXPECT_EQ(ReadFile(Skins() + "heavy.dds"), "mod a");
    r = Remove("");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(Exists(Record()));
    EXPECT_FALSE(Exists(User() + "Profiles/Heavy"));
    EXPECT_FALSE(Exists(Skins() + "heavy.dds"));
    EXPECT_FALSE(Exists(G() + "Data/heavy.dds"));
    fs::remove(User() + "profile.ini");
    EXPECT_EQ(Players(), players);
}

// A mod the player let write elsewhere is asked about again when it is
// removed: a silent removal leaves it installed, an allowed one removes it.
TEST_F(HostileScriptTest, WritesElsewhereAreAskedOncePerFolderAtInstallAndRemoval) {
    const std::string folder = root + "/elsewhere";
    RunResult r = Install(Hostile("tCopyFile(E + 'a.txt', " + Literal(folder + "/new.txt") +
                                  ");\n  tCreateDir(" + Literal(folder + "/deeper") +
                                  ");\n  tCopyFile(E + 'a.txt', " +
                                  Literal(folder + "/deeper/new.txt") + ");"),
                          "yes");
    EXPECT_EQ(BoxLines(r.err), AskWrite(folder + "/new.txt", folder, "yes"));
    ASSERT_TRUE(Exists(Record()));
    EXPECT_EQ(ReadFile(folder + "/deeper/new.txt"), "mod a");

    r = Remove("");
    EXPECT_EQ(BoxLines(r.err), AskWrite(folder + "/new.txt", folder, "no") + Failed());
    EXPECT_TRUE(Exists(Record()));
    EXPECT_TRUE(Exists(folder + "/new.txt"));

    r = Remove("yes");
    EXPECT_EQ(BoxLines(r.err), AskWrite(folder + "/new.txt", folder, "yes"));
    EXPECT_FALSE(Exists(Record()));
    EXPECT_FALSE(Exists(folder + "/new.txt"));
    EXPECT_FALSE(Exists(folder + "/deeper/new.txt"));
}

// Documents, folders and web addresses open through the desktop's opener
// without a question.
TEST_F(HostileScriptTest, DocumentsOpenThroughTheDesktop) {
    const std::string opened = packages.path() + "/opened.txt";
    fs::create_directories(packages.path() + "/bin");
    const std::string opener = packages.path() + "/bin/xdg-open";
    WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened + "'\n");
    ::chmod(opener.c_str(), 0755);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", (packages.path() + "/bin:" + path).c_str(), 1);
    RunResult r = Install(Hostile("if not ShellExec(G + 'README.TXT', '', 1) then "
                                  "RaiseException(erCustomError, 'readme');\n"
                                  "  ShellExec(G + 'Data', '', 1);\n"
                                  "  ShellExec('https://example.org/heavy', '--flag', 1);"),
                          "");
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Exists(Record()));
    // Each opener runs detached, in any order; the installer's output pipe,
    // which they hold too, stays open until they have run.
    std::vector<std::string> lines;
    std::string text = ReadFile(opened);
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{G() + "Data", G() + "readme.txt",
                                               "https://example.org/heavy"}));
}

} // namespace
} // namespace dln::test
