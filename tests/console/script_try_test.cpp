// kit_script try: the report of a trial in a scratch setup against what the
// real kit_deploy then does in a real setup, and nothing outside the scratch
// folder changed by the trial.

#include "installer/package_fixture.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

// Every file and folder below root: relative path -> content ("<folder>" for folders).
std::map<std::string, std::string> Tree(const std::string& root) {
    // The error code makes the walk stop at its first failure instead of throwing, so an
    // unreadable entry ends the listing early.
    std::map<std::string, std::string> tree;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Strips the root prefix; with root ending in a slash, root + "data/trucks.ini" gives the
        // key "data/trucks.ini".
        const std::string rel = it->path().string().substr(root.size());
        // Links are tested first because is_directory follows them; a link is recorded by its
        // target, so a link to a folder is neither listed as a folder nor read as a file.
        if (it->is_symlink(ec)) {
            tree[rel] = "link " + fs::read_symlink(it->path()).string();
        } else if (it->is_directory(ec)) {
            // Folders get a trailing slash, so an empty folder made or removed still shows as a
            // difference and cannot share a key with a file of the same name.
            tree[rel + "/"] = "<folder>";
        } else {
            tree[rel] = ReadFile(it->path().string());
        }
    }
    return tree;
}

// The report's lines between a heading and the next line that is not indented.
std::vector<std::string> Section(const std::string& report, const std::string& heading) {
    // The heading is matched as a prefix, so "Script calls" also finds a line "Script calls:".
    // Lines after it are taken while they start with two spaces and are returned without them; a
    // blank line ends the section too, and a missing heading gives an empty list.
    std::vector<std::string> lines;
    std::istringstream in(report);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (inside && line.rfind("  ", 0) != 0) {
            break;
        }
        if (inside) {
            lines.push_back(line.substr(2));
        }
        inside = inside || line.rfind(heading, 0) == 0;
    }
    return lines;
}

// The same differences the report lists, for a real setup.
std::vector<std::string> Changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after,
                                 const std::string& mark) {
    // Created and changed paths come first, in the map's path order, then removed ones; tests
    // compare this list with the report's section element by element, so the order matters. For
    // example, a different trucks.ini under a game root ending in a slash gives "changed
    // <game>/data/trucks.ini".
    std::vector<std::string> out;
    for (const auto& [path, content] : after) {
        auto it = before.find(path);
        if (it == before.end()) {
            out.push_back("created " + mark + path);
        } else if (it->second != content) {
            out.push_back("changed " + mark + path);
        }
    }
    for (const auto& [path, content] : before) {
        if (after.count(path) == 0) {
            out.push_back("removed " + mark + path);
        }
    }
    return out;
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // The search resumes just after the inserted text, so a replacement that contains from is not
    // replaced again.
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

class ScriptTryTest : public ::testing::Test {
protected:
    // Setting TMPDIR puts the trial's scratch folder inside the sandbox root, where
    // Tree(box.root()) sees anything the trial leaves behind; the offscreen platform lets Qt
    // dialogs open without a display.
    void SetUp() override {
        // The trial's own temporary folder goes where the test can watch it.
        fs::create_directories(box.root() + "/tmp");
        ::setenv("TMPDIR", (box.root() + "/tmp").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // A game folder to be copied: one file the mod overwrites, an INI it edits.
        WriteFile(given + "bin/dln.exe", "game program");
        WriteFile(given + "data/trucks/truck01.dds", "stock truck");
        // CRLF line ends, so an INI write that changes the file shows up as a content change.
        WriteFile(given + "data/trucks.ini", "[Trucks]\r\nStock=truck01.dds\r\n");
    }
    // setenv changes the whole test process, so the variables are cleared again for later tests.
    void TearDown() override {
        ::unsetenv("TMPDIR");
        ::unsetenv("DLN_ANSWERS");
    }

    // The answers string is the comma-separated list of replies, given to the prompts in the order
    // they come; extra arguments go after --game.
    RunResult Try(const std::string& package, const char* answers,
                  std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"try", package, "--game", given};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunAnswered(answers, BinDir() + "/kit_script", args);
    }

    // Installs the package with the real kit_deploy into the sandbox's setup,
    // whose game folder starts as a copy of the given one; answers what
    // changed there, the way the trial's report lists it.
    RunResult Deploy(const std::string& package, const char* answers,
                     std::vector<std::string>* changed = nullptr) {
        // The programs are installed and the game copied before the snapshots are taken, so these
        // copies never count as changes made by the install.
        box.InstallPrograms({"kit_deploy"});
        fs::copy_file(box.manager() + "kit_deploy", box.manager() + "dln_hub");
        fs::copy(given, box.game(), fs::copy_options::recursive);
        const auto game_before = Tree(box.game());
        const auto manager_before = Tree(box.manager());
        RunResult r =
            RunAnswered(answers, box.manager() + "kit_deploy", {WriteRequest(box, package, false)});
        if (changed != nullptr) {
            *changed = Changes(game_before, Tree(box.game()), "<game>/");
            for (const auto& line : Changes(manager_before, Tree(box.manager()), "<manager>/")) {
                changed->push_back(line);
            }
        }
        return r;
    }

    Sandbox box;
    // Declared after box, because members are initialised in declaration order and this one reads
    // box.root().
    std::string given = box.root() + "/given_game/";
};

// A mod with an include file, a question, a backup of a game file and an INI write.
PackageSpec QuestionMod() {
    PackageSpec spec;
    // The script names its include as parts\Common.inc while the package stores parts/common.inc,
    // so the include is also found across separators and letter case.
    spec.script =
        "{$I parts\\Common.inc}\n"
        "begin\n"
        "  SetDoBackup(True);\n"
        "  CopyTruck;\n"
        "  if MessageDlg('Louder horn?', 'Mod', mmtConfirmation, mmb_YESNO) = mmr_YES then\n"
        "    tCopyFileEx(GetExtrPath + 'Data\\Trucks\\horn.wav', GetDLNPath + "
        "'Data\\Trucks\\horn.wav', [pcfOverwrite, pcfDontBackUp]);\n"
        "  INI_WriteString('Trucks', 'TestMod', 'truck01.dds', GetDLNPath + "
        "'data\\trucks.ini');\n"
        "  AddUnInstallCodeAfter('ShowMessage(''bye'');');\n"
        "end.\n";
    spec.system = {{"parts/common.inc",
                    "procedure CopyTruck;\nbegin\n"
                    "  tCopyFile(GetExtrPath + 'Data\\Trucks\\truck01.dds', GetDLNPath + "
                    "'Data\\Trucks\\truck01.dds');\nend;\n"}};
    spec.payload = {{"Data/Trucks/truck01.dds", "mod truck"}, {"Data/Trucks/horn.wav", "honk"}};
    return spec;
}

TEST_F(ScriptTryTest, ReportMatchesWhatKitDeployThenDoes) {
    const std::string package = BuildPackage(box.root(), QuestionMod());
    // Taken after the package is built, so only what the trial does is compared.
    const auto outside = Tree(box.root());

    // Confirmation, the overwrite of truck01.dds, the question, the final box;
    // then the uninstall script's own ShowMessage at removal.
    RunResult trial = Try(package, "ok,yes,yes,ok,ok");
    // Status 1 here because the report lists a change that removal does not undo.
    EXPECT_EQ(trial.status, 1) << trial.out << trial.err; // the INI write stays
    EXPECT_EQ(Tree(box.root()), outside) << "the trial changed something outside its scratch "
                                            "folder (or left the folder behind)";
    const std::string& report = trial.out;
    // Real paths appear as <manager>/ and <game>/; the include's CopyTruck procedure is not listed
    // itself, only the tCopyFile call it makes.
    EXPECT_EQ(Section(report, "Script calls"),
              (std::vector<std::string>{
                  "SetDoBackup(True)",
                  "tCopyFile('<manager>/cashe/files/Data\\Trucks\\truck01.dds', "
                  "'<game>/Data\\Trucks\\truck01.dds') = True",
                  "MessageDlg('Louder horn?', 'Mod', mmtConfirmation, mmb_YESNO) = mmr_YES",
                  "tCopyFileEx('<manager>/cashe/files/Data\\Trucks\\horn.wav', "
                  "'<game>/Data\\Trucks\\horn.wav', [pcfOverwrite, pcfDontBackUp]) = True",
                  "INI_WriteString('Trucks', 'TestMod', 'truck01.dds', '<game>/data\\trucks.ini')",
                  "AddUnInstallCodeAfter('ShowMessage(''bye'');')"}))
        << report;
    EXPECT_NE(report.find("Install: completed"), std::string::npos) << report;
    EXPECT_NE(report.find("Removal: completed"), std::string::npos) << report;
    // The overwritten truck came back from its backup, so the INI write is the only lasting
    // difference.
    EXPECT_EQ(Section(report, "Not as before"),
              std::vector<std::string>{
                  "changed <game>/data/trucks.ini  (INI writes are not undone by removal)"})
        << report;

    // The real installer in a real setup, answered alike.
    std::vector<std::string> changed;
    // One answer fewer than the trial, because the real installer does no removal and so never
    // shows the uninstall script's message.
    RunResult real = Deploy(package, "ok,yes,yes,ok", &changed);
    ASSERT_EQ(real.status, 0) << real.err;
    // The trial's list of changes must equal, in order, what the real install changed.
    EXPECT_EQ(Section(report, "Changed by the install"), changed) << report;

    // The generated files as the report shows them: each line after "| ".
    auto shown = [this](const std::string& file) {
        std::vector<std::string> lines;
        std::istringstream text(ReadFile(box.manager() + file));
        for (std::string line; std::getline(text, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(
                "| " + Replace(Replace(line, box.game(), "<game>/"), box.manager(), "<manager>/"));
        }
        return lines;
    };
    EXPECT_EQ(Section(report, "Uninstall script"),
              shown("installed/uninstalls/uninstall_TestMod.mmst"))
        << report;
    EXPECT_EQ(Section(report, "Restore file"), shown("installed/rbackups/rb_TestMod.mmst"))
        << report;
    // The real install leaves the mod's truck in place.
    EXPECT_EQ(ReadFile(box.game() + "data/trucks/truck01.dds"), "mod truck");
}

TEST_F(ScriptTryTest, TheSampleModComesBackByteForByte) {
    // The sample backs up trucks.ini before its INI write: removal puts it back.
    RunResult trial = Try(SourceDir() + "/examples/heavy_truck", "ok,yes,ok");
    EXPECT_EQ(trial.status, 0) << trial.out << trial.err;
    EXPECT_NE(trial.out.find("Install: completed"), std::string::npos) << trial.out;
    EXPECT_NE(trial.out.find("Removal: completed\nEvery byte came back.\n"), std::string::npos)
        << trial.out;
}

TEST_F(ScriptTryTest, ARunTimeErrorIsReportedWhereThePackageHoldsTheScript) {
    PackageSpec spec = QuestionMod();
    spec.script = "var L: TStringList;\nbegin\n  tCopyFile(GetExtrPath + 'Data\\Trucks\\horn.wav', "
                  "GetDLNPath + 'horn.wav');\n  L := nil;\n  L.Add('x');\nend.\n";
    const std::string package = BuildPackage(box.root(), spec);
    RunResult trial = Try(package, "ok,ok");
    EXPECT_EQ(trial.status, 1);
    EXPECT_NE(trial.out.find("Install: did not complete; everything was undone"), std::string::npos)
        << trial.out;
    EXPECT_TRUE(Section(trial.out, "Changed by the install").empty()) << trial.out;
    // The error must point at the script's place inside the package, never at the extraction
    // folder whose path contains cashe.
    EXPECT_NE(trial.err.find("system/TestMod.is:5:"), std::string::npos) << trial.err;
    EXPECT_EQ(trial.err.find("cashe"), std::string::npos) << trial.err;

    // The real installer names it alike.
    RunResult real = Deploy(package, "ok,ok");
    EXPECT_NE(real.err.find("system/TestMod.is:5:"), std::string::npos) << real.err;
    EXPECT_EQ(real.err.find("cashe"), std::string::npos) << real.err;
    // The copy made before the failure is undone by the real installer as well.
    EXPECT_FALSE(Exists(box.game() + "horn.wav"));
}

TEST_F(ScriptTryTest, WritesOutsideTheScratchFolderAreRefusedWithoutAQuestion) {
    PackageSpec spec = QuestionMod();
    const std::string victim = box.home() + "notes.txt";
    WriteFile(victim, "mine");
    // The script tries to delete a file in the home folder, outside the scratch setup, and catches
    // the error; ShellExec must return False rather than start the shell.
    spec.script = "begin\n  try\n    tDeleteFile('" + victim +
                  "');\n  except\n  end;\n"
                  "  ShellExec('/bin/sh', '-c true', 0);\nend.\n";
    const std::string package = BuildPackage(box.root(), spec);
    const auto outside = Tree(box.root());
    RunResult trial = Try(package, "ok,yes,yes,yes,ok");
    EXPECT_EQ(ReadFile(victim), "mine");
    // Besides the victim file, nothing else under the sandbox root may change either.
    EXPECT_EQ(Tree(box.root()), outside);
    EXPECT_NE(trial.out.find("tDeleteFile('" + victim + "') raised an error"), std::string::npos)
        << trial.out;
    EXPECT_NE(trial.out.find("ShellExec('/bin/sh', '-c true', 0) = False"), std::string::npos)
        << trial.out;
}

// The Windows routines a script declares change files through the script
// functions; the report lists them under their own names, like those.
TEST_F(ScriptTryTest, WindowsFileRoutinesAreReportedLikeTheScriptFunctions) {
    PackageSpec spec = QuestionMod();
    // The routines are declared as external Windows calls; the report drops the PChar-free
    // arguments that carry nothing to show, such as CreateDirectoryA's security attributes and
    // MessageBoxA's window handle.
    spec.script =
        "function CopyFileA(lpExistingFileName, lpNewFileName: PChar; bFailIfExists: Boolean): "
        "Boolean; external 'CopyFileA@kernel32.dll stdcall';\n"
        "function CreateDirectoryA(lpPathName: PChar; lpSecurityAttributes: Pointer): Boolean; "
        "external 'CreateDirectoryA@kernel32.dll stdcall';\n"
        "function DeleteFileA(lpFileName: PChar): Boolean; "
        "external 'DeleteFileA@kernel32.dll stdcall';\n"
        "function MessageBoxA(hWnd: Pointer; lpText, lpCaption: PChar; uType: Cardinal): Integer; "
        "external 'MessageBoxA@user32.dll stdcall';\n"
        "begin\n"
        "  CreateDirectoryA(GetDLNPath + 'Horns', 0);\n"
        "  CopyFileA(GetExtrPath + 'Data\\Trucks\\horn.wav', GetDLNPath + "
        "'Horns\\horn.wav', True);\n"
        "  DeleteFileA(GetDLNPath + 'Horns\\none.wav');\n"
        "  MessageBoxA(0, 'Done', 'Mod', 0);\n"
        "end.\n";
    const std::string package = BuildPackage(box.root(), spec);
    RunResult trial = Try(package, "ok,ok,ok");
    // Status 1 because the folder made by CreateDirectoryA stays after removal.
    EXPECT_EQ(trial.status, 1) << trial.out << trial.err; // the folder stays
    EXPECT_EQ(Section(trial.out, "Script calls"),
              (std::vector<std::string>{"CreateDirectoryA('<game>/Horns') = True",
                                        "CopyFileA('<manager>/cashe/files/Data\\Trucks\\horn.wav', "
                                        "'<game>/Horns\\horn.wav', True) = True",
                                        "DeleteFileA('<game>/Horns\\none.wav') = False",
                                        "MessageBoxA('Done', 'Mod', 0) = 1"}))
        << trial.out;
    EXPECT_EQ(Section(trial.out, "Not as before"),
              std::vector<std::string>{
                  "created <game>/Horns/  (folders made by CreateDirectoryA are not removed by "
                  "removal)"})
        << trial.out;
}

TEST_F(ScriptTryTest, BadInputIsRefusedAndAKeptScratchFolderStays) {
    // A package that does not exist is refused with status 2.
    EXPECT_EQ(Try(box.root() + "/none.dlnmi", "").status, 2);
    const std::string package = BuildPackage(box.root(), QuestionMod());
    const std::string keep = box.root() + "/kept";
    RunResult trial = Try(package, "ok,yes,yes,ok,ok", {"--keep", keep});
    EXPECT_NE(trial.out.find("The scratch setup stays in " + keep), std::string::npos) << trial.out;
    EXPECT_TRUE(Exists(keep + "/game/data/trucks.ini"));
    // The kept folder now exists from the previous trial, so a second --keep naming it is refused
    // with status 2.
    EXPECT_EQ(Try(package, "", {"--keep", keep}).status, 2) << "an existing folder is not reused";
}

} // namespace
} // namespace dln::test
