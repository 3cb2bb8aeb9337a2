#pragma once
// What a script may do without asking the player. A package comes from a
// stranger: its scripts change files freely only in the game's folders and the
// extraction folder, ask the player (once per folder) before changing
// anything elsewhere, and never change the manager's own files, the home
// folder itself or "/". Starting a program is asked about too; documents,
// folders and web addresses open through the desktop.

#include "modscript/declarations.h"
#include "modscript/script_state.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace dln::modscript {

// What a write does to the path it names.
enum class WriteKind {
    File,   // a file is created, replaced, written or deleted
    Folder, // a folder is created (with its missing parents)
    Tree,   // a folder is removed with everything in it
};

enum class Verdict { Free, Ask, Never };

// The places writes are judged against: absolute, symbolic links resolved,
// no trailing '/'.
struct WritePlaces {
    std::vector<std::string> free; // game, game user and skins folders; the extraction folder
    std::string manager;
    std::string cache; // inside the manager folder, and free
    std::string home;
    // The mod's own files in the manager folder that its generated uninstall
    // lines change (its backups, its backup index): uninstaller only.
    std::vector<std::string> own;
    // A trial run's folder (see ConfineScripts): nothing outside it is written.
    std::string confined;

    // The places of a script run of this host for the mod mod_id, looked up now.
    static WritePlaces Lookup(Host host, const std::string& mod_id);
};

// For a trial of a package (kit_script try) in a scratch folder: from now on
// this process's scripts write nothing outside root (refused without a
// question) and start no program and open nothing through the desktop.
void ConfineScripts(const std::string& root);

// Whether ConfineScripts is in force (a trial run).
bool ScriptsConfined();

// A question a script makes the program ask, Yes/No with No as the default.
// A silent run has nobody to ask unless unattended answers stand in; with
// no answer left, the answer is No.
bool AskScriptQuestion(const std::string& text, bool silent);

// Where a write to canonical (absolute, links resolved) falls.
Verdict JudgeWrite(const WritePlaces& places, const std::string& canonical, WriteKind kind);

// The folder the player is asked about for a write: a file's folder, or the
// folder itself.
std::string AskedFolder(const std::string& canonical, WriteKind kind);

// Judges every change a script makes to a file or folder, asking the player
// where needed. Folders are resolved once per run (symbolic links followed),
// so a run of many files costs no system call per file.
class WritePolicy {
public:
    // The places are looked up at the first write judged.
    WritePolicy(Host host, const ScriptRunState& state) : host_(host), state_(state) {}
    WritePolicy(WritePlaces places, const ScriptRunState& state)
        : host_(Host::Installer), state_(state), places_(std::move(places)) {}

    // path: as the write will use it (resolve_path applied). Throws a
    // pascal::ScriptError the script may catch when the write is refused.
    // follows_link: the write goes through a symbolic link in path's last
    // component (a file written in place) rather than replacing it.
    void Check(const std::string& path, WriteKind kind, bool follows_link = false);

    // Anything may have changed on disk (a program the script started has run).
    void ForgetFolders() { folders_.clear(); }

private:
    // A last component that is a link is judged as the link (writes replace
    // or remove it) unless follows_link.
    std::string Canonical(const std::string& path, bool follows_link);
    // The player's earlier answer for folder, when one covers it.
    std::optional<bool> EarlierAnswer(const std::string& folder) const;

    Host host_;
    const ScriptRunState& state_;
    std::optional<WritePlaces> places_;
    std::unordered_map<std::string, std::string> folders_; // folder as written -> canonical
    std::vector<std::pair<std::string, bool>> answers_;    // folder -> allowed
};

// What ShellExec does with its file name.
enum class StartKind {
    Nothing, // names nothing that exists
    Desktop, // a document, a folder or a web address: opened through the desktop
    Program, // a program (or a link the desktop would run): asked about first
};
struct StartTarget {
    StartKind kind = StartKind::Nothing;
    std::string target; // the path, program or address to hand on
};
StartTarget ClassifyStart(const std::string& file_name);

// ShellExec: opens documents, folders and web addresses through the desktop;
// starts a program only when the player allows it (asked with its name and
// parameters; refused without a question in a silent run with no unattended
// answers), then waits for it. Parameters are split into arguments, never
// handed to a shell. Answers whether something was started.
bool ScriptShellExec(const std::string& file_name, const std::string& parameters, int show_state,
                     const ScriptRunState& state);

} // namespace dln::modscript
