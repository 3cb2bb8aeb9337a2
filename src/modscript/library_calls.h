#pragma once
// What the external declarations of install and uninstall scripts reach.
// Scripts written for Windows name Windows libraries: the calls they commonly
// make into kernel32, user32, shell32 and advapi32 are answered by this
// system's own code through one table (windows_routines); any other Windows
// routine is a run-time error naming it. Other libraries are real shared
// libraries, called through libffi: code that runs outside every rule the
// installer holds scripts to, so the player is asked once per library first
// (No unless allowed), a trial loads none, and only the author's own
// `kit_script run` loads them freely.

#include "modscript/script_state.h"
#include "pascal/engine.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dln::modscript {

enum class LibraryTrust {
    Trusted,   // kit_script run: the author's own machine
    AskPlayer, // installer and uninstaller: asked once per library, default No
    Refused,   // a trial, or a check that never runs: no library is loaded
};

class LibraryCalls;

// Told of every call of a script function: before it runs (returned false)
// and after it returned (returned true); a call that raised an error is not
// told again.
using CallObserver =
    std::function<void(const std::string& name, pascal::Call& call, bool returned)>;

// fn, told to observer under name around each call; fn itself without one.
pascal::HostFunction Observed(std::string name, pascal::HostFunction fn,
                              const CallObserver& observer);

// One Windows routine answered here: its library (lower case, without
// ".dll"), the declaration a script's own must match in shape, and the answer.
struct WindowsRoutine {
    const char* library;
    const char* declaration;
    void (*answer)(pascal::Call& call, LibraryCalls& calls);
};
const std::vector<WindowsRoutine>& windows_routines();

// Whether a library name is a Windows library ("kernel32.dll", "user32",
// "MSVCRT.DLL"): one ending in ".dll" or one of the table's.
bool IsWindowsLibrary(const std::string& library);

// What a script host offers the Windows routines that change files or start
// programs: its own script functions, with their rules (where scripts may
// write, what the uninstall script records, what may be started).
class HostRoutines {
public:
    virtual ~HostRoutines() = default;
    virtual bool ShellExec(const std::string& file, const std::string& params, int show) = 0;
    virtual bool CopyFileEx(const std::string& from, const std::string& to, unsigned flags) = 0;
    virtual bool DeleteFile(const std::string& name) = 0;
    virtual bool CreateDir(const std::string& name) = 0; // with its missing parents
};

class LibraryCalls {
public:
    // state: the run's (the mod named in questions, silent or not); nullptr
    // outside an install or a removal. host: the script host's routines;
    // without one, ShellExecute keeps to ShellExec's rules for an unnamed run
    // and the file routines are errors.
    LibraryCalls(LibraryTrust trust, const ScriptRunState* state, HostRoutines* host = nullptr);

    // For Engine::set_external_binder; valid while this object lives.
    pascal::ExternalBinder Binder();
    // Told of the calls of the table's routines, under the routine's own name
    // ("CopyFileA"), as the host's observer is of its functions. Set before
    // the script is compiled.
    void SetCallObserver(CallObserver observer) { observer_ = std::move(observer); }

    // The host's routines; throws a script error naming routine outside a host.
    HostRoutines& Routines(const char* routine);
    bool StartThroughShell(const std::string& file, const std::string& params, int show);

private:
    pascal::HostFunction Bind(const pascal::ExternalRoutine& routine);
    // Before the first call into a library: throws a script error when the
    // player does not allow it.
    void AllowLibrary(const pascal::ExternalRoutine& routine);

    LibraryTrust trust_;
    const ScriptRunState* state_;
    ScriptRunState unnamed_; // for ShellExec rules outside a run
    HostRoutines* host_;
    CallObserver observer_;
    std::map<std::string, bool> answers_; // library as written, lower case -> allowed
};

} // namespace dln::modscript
