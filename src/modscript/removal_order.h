#pragma once
// Removing a mod while mods installed after it changed some of the same
// files. Those files hold the later mods' bytes now, and the removed mod's
// backups hold what was there before it: the files are left alone, and each
// backup is handed on to the next mod that changed the file, so that removing
// the last of them puts the game's own file back.

#include "modscript/generated_files.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace dln::modscript {

class Journal;

class RemovalPlan {
public:
    // Looks at the mods installed after mod_id (by their install dates) whose
    // uninstall scripts or restore files name files mod_id's name too.
    static RemovalPlan For(const std::string& mod_id);

    // Names of those later mods, in install order (empty: nothing is shared).
    const std::vector<std::string>& LaterModNames() const { return later_names_; }

    // Hands the backups of the shared files on to the later mods (their
    // restore files and backup indexes rewritten atomically), then takes the
    // shared files out of this mod's uninstall script and restore file, so
    // that its removal leaves them alone even when it is run again. With a
    // journal, all it changes is journaled first: a removal that does not
    // complete undoes the hand-over too.
    void HandOver(Journal* journal);

    // The shared files by FileKey: the removal must neither delete nor
    // restore them.
    const std::set<std::string>& KeptFiles() const { return kept_; }

private:
    struct LaterMod {
        std::string id;
        RecordedChanges changes;
        bool changed = false;
        std::vector<std::string> dropped_backups;
    };

    std::string id_;
    RecordedChanges own_;
    std::vector<LaterMod> later_;
    std::vector<std::string> later_names_;
    // Shared file key -> the index in later_ of the next mod that changed it.
    std::map<std::string, std::size_t> next_owner_;
    std::set<std::string> kept_;
};

} // namespace dln::modscript
