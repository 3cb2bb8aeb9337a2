#pragma once
// Compiling a mod script on its own, as the authoring tools do: against the
// installer's (or uninstaller's) registrations, include files looked up in a
// folder with Windows separators and letter case forgiven.

#include "modscript/declarations.h"
#include "pascal/engine.h"

#include <string>

namespace dln::modscript {

// Include directives answered from files in folder (matched without regard to case).
pascal::IncludeResolver IncludesFrom(const std::string& folder);

// Compiles the script file against one host's declarations (no bindings) with
// its includes next to it. Answers "FILE:LINE:COL: error: MESSAGE" lines, or
// "" when the script compiles.
std::string CheckScriptFile(const std::string& file, Host host);

} // namespace dln::modscript
