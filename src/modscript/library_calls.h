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

class LibraryCalls {
public:
    // ShellExecute's start: opens a document or folder, asks about a program
    // (the host's ShellExec rules); answers whether something was started.
    using ShellExec =
        std::function<bool(const std::string& file, const std::string& params, int show)>;

    // state: the run's (the mod named in questions, silent or not); nullptr
    // outside an install or a removal. shell_exec: nullptr uses the ShellExec
    // rules with state (or an unnamed, non-silent run).
    LibraryCalls(LibraryTrust trust, const ScriptRunState* state, ShellExec shell_exec = nullptr);

    // For Engine::set_external_binder; valid while this object lives.
    pascal::ExternalBinder Binder();

    bool StartThroughShell(const std::string& file, const std::string& params, int show);

private:
    pascal::HostFunction Bind(const pascal::ExternalRoutine& routine);
    // Before the first call into a library: throws a script error when the
    // player does not allow it.
    void AllowLibrary(const pascal::ExternalRoutine& routine);

    LibraryTrust trust_;
    const ScriptRunState* state_;
    ScriptRunState unnamed_; // for ShellExec rules outside a run
    ShellExec shell_exec_;
    std::map<std::string, bool> answers_; // library as written, lower case -> allowed
};

} // namespace dln::modscript
