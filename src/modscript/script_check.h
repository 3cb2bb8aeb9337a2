#pragma once
// Compiling a mod script on its own, as the authoring tools do: against the
// installer's (or uninstaller's) registrations, include files looked up in a
// folder with Windows separators and letter case forgiven.

#include "modscript/declarations.h"
#include "modscript/script_text.h"
#include "pascal/engine.h"

#include <functional>
#include <string>
#include <vector>

namespace dln::modscript {

// Told the encoding of each include file read.
using EncodingSeen = std::function<void(const std::string& path, ScriptEncoding encoding)>;

// Include directives answered from files in folder or below it (matched
// without regard to case). A name that leads out of the folder is refused
// with an error naming it: a package holds only its system/ folder, so such a
// file would be missing when the mod is installed.
pascal::IncludeResolver IncludesFrom(const std::string& folder, EncodingSeen seen = {},
                                     ScriptSource source = ScriptSource::Author);

// Compiles the script file against one host's declarations (no bindings) with
// its includes next to it. Answers "FILE:LINE:COL: error: MESSAGE" lines, or
// "" when the script compiles. notes, when given, gets a
// "FILE: note: read as ENCODING" line for each file that was not UTF-8.
std::string CheckScriptFile(const std::string& file, Host host,
                            std::vector<std::string>* notes = nullptr);

// The "FILE: note: ..." line for a file read in a legacy encoding; "" for UTF-8.
std::string EncodingNote(const std::string& file, ScriptEncoding encoding);

} // namespace dln::modscript
