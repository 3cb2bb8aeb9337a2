#pragma once
// The script host of the installer and the uninstaller: binds the declared
// script functions to the system, answers include directives and keeps the
// window alive while a script runs. The two hosts share this code; where they
// differ (GetExtrPath, tCopyFileEx's backups and records, which functions
// exist) the Host value decides.

#include "common/environment.h"
#include "modscript/declarations.h"
#include "modscript/journal.h"
#include "modscript/library_calls.h"
#include "modscript/script_files.h"
#include "modscript/script_permissions.h"
#include "modscript/script_state.h"
#include "pascal/engine.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace dln::modscript {

// What the script functions need from the program around them.
class ScriptHostUi {
public:
    virtual ~ScriptHostUi() = default;
    // Lets pending window events through (repaint, forms a script shows).
    virtual void ProcessEvents() = 0;
    // Asks the application to end after the current event.
    virtual void RequestTerminate() = 0;
};

class ScriptHost : public HostRoutines {
public:
    // With a journal, every change to a file or folder is journaled first.
    // Every change a script makes goes through writes_: judged by the policy
    // (where scripts may write), then journaled.
    ScriptHost(Host host, ScriptRunState& state, ScriptHostUi& ui, Journal* journal = nullptr)
        : host_(host), state_(state), ui_(ui), journal_(journal), policy_(host, state),
          writes_(&policy_, journal) {}
    ScriptHost(const ScriptHost&) = delete; // writes_ points at policy_
    ScriptHost& operator=(const ScriptHost&) = delete;

    // Registers types, variables and functions on the engine, include
    // directives resolved against include_folder, and the line event.
    void Register(pascal::Engine& engine, const std::string& include_folder);

    // The bindings by function name (for this host's functions).
    Bindings MakeBindings();
    // Set before Register.
    void SetCallObserver(CallObserver observer) { observer_ = std::move(observer); }

    // Stops the run: tells the engine, sets Aborted, shows the text, asks the
    // application to end.
    void BrakeInstallEx(const std::string& message);
    // The player cancelled: stops the run like BrakeInstallEx, without a box
    // (the program says what became of the operation once it is undone).
    void Cancel();

    // The script functions of the same names, also for the Windows routines
    // that do their work (library_calls).
    bool CopyFileEx(const std::string& from, const std::string& to, unsigned flags) override;
    // ShellExec's rules; a program started may have changed any folder.
    bool ShellExec(const std::string& file, const std::string& params, int show) override;
    bool DeleteFile(const std::string& name) override; // tDeleteFile
    bool CreateDir(const std::string& name) override;  // tCreateDir

private:
    // The game folder lookups of the script functions: a missing folder stops
    // the run with its failure text and yields "".
    std::string FolderOrBrake(bool found, const std::string& path, const std::string& failure);
    // The game folder and the manager's cache folder, looked up at the first
    // call: one operation works in one game folder, even should another
    // program change the registry while it runs.
    const FolderLookup& GameFolder();
    const std::string& CacheFolder();
    // Uninstaller: a file a later mod changed too, which this removal leaves alone.
    bool Kept(const std::string& path) const;

    // Pending window events, at most every 30 ms.
    void LetEventsThrough();
    // Before a file (resolved) is created, replaced or deleted.
    void BeforeReplace(const std::string& resolved);

    Host host_;
    ScriptRunState& state_;
    ScriptHostUi& ui_;
    Journal* journal_ = nullptr;
    WritePolicy policy_;
    ScriptWrites writes_;
    pascal::Engine* engine_ = nullptr;
    std::chrono::steady_clock::time_point last_events_{};
    // Installer: the extraction folder (resolved), deleted when the operation ends.
    std::string extraction_;
    // Looked up at the first call (see GameFolder).
    std::optional<FolderLookup> game_;
    std::string cache_;
    // Uninstaller: files tDeleteFile removed, by their name folded to lower
    // case, with the name they really had (see CopyFileEx).
    std::map<std::string, std::string> deleted_names_;
    CallObserver observer_;
    // What the script's external declarations reach (made by Register).
    std::unique_ptr<LibraryCalls> library_calls_;
};

// Copy flags as a TCopyFlags set reaches the host.
enum CopyFlag : unsigned {
    pcfOverwrite = 1,
    pcfDeleteAfterInstall = 2,
    pcfDontBackUp = 4,
    pcfDontRegister = 8,
};

// MessageDlg's mappings: dialog type to box kind, button set to box buttons,
// pressed button to the result's ordinal.
int MessageDlgKind(int dlg_type);
int MessageDlgButtons(int dlg_buttons);
int MessageDlgResult(int answer);

} // namespace dln::modscript
