#pragma once
// How scripts reach files through the engine's own classes (TStringList's
// LoadFromFile and SaveToFile, TFileStream): the same for kit_script and for
// the installer's and uninstaller's scripts. And the one way every change a
// script makes to a file or folder goes, whichever function makes it.

#include "pascal/engine.h"

#include <string>

namespace dln::modscript {

class Journal;
class WritePolicy;

// Each change is first judged by the policy (where scripts may write; the
// player may be asked; a refusal is a run-time error the script can catch),
// then journaled, so a rollback undoes it. Either may be null: kit_script runs
// a script of its user's own choosing, and without a journal.
class ScriptWrites {
public:
    ScriptWrites(WritePolicy* policy, Journal* journal) : policy_(policy), journal_(journal) {}

    // Paths are resolved (resolve_path) as the change will use them.
    // Before a file is created, replaced through a rename or deleted.
    void BeforeReplace(const std::string& file);
    // Before a file is opened for writing in place (a stream): through a link
    // in its name, the file the link names is what changes.
    void BeforeStreamWrite(const std::string& file);
    // Before a folder is created with its missing parents.
    void BeforeCreateFolder(const std::string& folder);
    // Before a folder is removed with everything in it.
    void BeforeRemoveTree(const std::string& folder);
    // Judges a change to file made later or by other means, so that nothing
    // is done for a change that will be refused: a copy's target before its
    // backup and overwrite question; a file backed up now, which its restore
    // overwrites at removal. Nothing is journaled.
    void Allow(const std::string& file);

private:
    WritePolicy* policy_;
    Journal* journal_;
};

// Paths are resolved like every other path a script names (Windows
// separators, letter case forgiven); writes replace a file atomically and go
// through writes when given.
pascal::FileAccess ScriptFileAccess(ScriptWrites* writes = nullptr);

} // namespace dln::modscript
