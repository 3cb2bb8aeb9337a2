#pragma once
// How scripts reach files through the engine's own classes (TStringList's
// LoadFromFile and SaveToFile, TFileStream): the same for kit_script and for
// the installer's and uninstaller's scripts.

#include "pascal/engine.h"

namespace dln::modscript {

// Paths are resolved like every other path a script names (Windows
// separators, letter case forgiven); writes replace a file atomically. With a
// journal, every change is journaled first, so a rollback undoes it.
class Journal;
pascal::FileAccess ScriptFileAccess(Journal* journal = nullptr);

} // namespace dln::modscript
