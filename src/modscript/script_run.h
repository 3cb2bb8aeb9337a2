#pragma once
// Compiling and running a mod's script file the way the installer and the
// uninstaller both do it.

#include "modscript/script_text.h"
#include "pascal/engine.h"

#include <functional>
#include <string>

namespace dln::modscript {

// Compiles the script file at path with the engine's registrations, runs it,
// then calls after_execute (also after a failed run) with whether the run
// completed: ran to its end without being stopped by the script (aborted).
// A script that cannot be read, compiled or run to its end is reported with
// messages 4 and 5 (compile) or 6 (run) naming the mod, after after_execute;
// the details go to standard error for the mod's author. A run the script
// ended itself (aborted) is no failure here. Answers whether the script ran
// to its end.
bool CompileAndRunScript(pascal::Engine& engine, const std::string& path, ScriptSource source,
                         const std::string& mod_name, const bool& aborted,
                         const std::function<void(bool completed)>& after_execute);

// A script file as its author knows it: one in the installer's cache folder
// by its place in the package ("system/MyMod.is"), any other as it is.
std::string ScriptNameForAuthor(const std::string& file);

} // namespace dln::modscript
