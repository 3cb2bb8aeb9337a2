/*
 * Plans and performs the hand-over needed when a mod is removed after later-installed mods changed
 * the same files. For() reads the mod's recorded changes and lists the later mods in install
 * order. It maps each shared file key to the first later mod that touches it. HandOver() uses that
 * plan to move this mod's backups to those next owners or drop their backups of this mod's bytes,
 * and it rewrites their records. It then strips the shared files from this mod's uninstall lines
 * and restore entries, so removing the mod leaves those files alone.
 */
#include "modscript/removal_order.h"

#include "common/records.h"
#include "modscript/journal.h"
#include "modscript/mod_files.h"
#include "modscript/mod_id.h"
#include "platform/paths.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <tuple>

namespace dln::modscript {

namespace fs = std::filesystem;

namespace {

// A record that is missing or unreadable gives date 0, which sorts that mod before every dated
// one.
double InstallDate(const std::string& id) {
    try {
        return ReadInstalledModRecord(ModFiles(id).Record()).InstallDate();
    } catch (const std::exception&) {
        return 0;
    }
}

// The path is resolved first, and any error counts as absent.
bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(platform::resolve_path(path), ec);
}

// The first restore entry of changes for the file key, or npos.
std::size_t FindRestore(const RecordedChanges& changes, const std::string& key) {
    for (std::size_t i = 0; i < changes.restores.size(); ++i) {
        if (FileKey(changes.restores[i].target) == key) {
            return i;
        }
    }
    return std::string::npos;
}

std::set<std::string> KeysOf(const RecordedChanges& changes) {
    std::set<std::string> keys;
    for (const auto& file : changes.installed) {
        keys.insert(FileKey(file));
    }
    for (const auto& entry : changes.restores) {
        keys.insert(FileKey(entry.target));
    }
    return keys;
}

// A backup number of the mod that no backup file or restore entry uses yet.
int FreeBackupNumber(const ModFiles& files, RecordedChanges& changes) {
    // Starts at the record's stored counter, skips each number whose backup file exists or is
    // already named by a restore entry, then stores the number after the chosen one. Example:
    // counter 4, bp_4 exists, bp_5 free: returns 5 and stores 6.
    int n = changes.backup_index;
    auto used = [&](int candidate) {
        const std::string key = FileKey(files.BackupFile(candidate));
        return Exists(files.BackupFile(candidate)) ||
               std::any_of(changes.restores.begin(), changes.restores.end(),
                           [&](const RestoreEntry& e) { return FileKey(e.backup) == key; });
    };
    while (used(n)) {
        ++n;
    }
    changes.backup_index = n + 1;
    return n;
}

// Creates the destination's parent folders first; returns false when the rename fails.
bool MoveFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::create_directories(fs::path(to).parent_path(), ec);
    return std::rename(platform::resolve_path(from).c_str(), to.c_str()) == 0;
}

// Errors, including a missing file, are ignored.
void RemoveFile(const std::string& path) {
    std::error_code ec;
    fs::remove(platform::resolve_path(path), ec);
}

} // namespace

RemovalPlan RemovalPlan::For(const std::string& mod_id) {
    RemovalPlan plan;
    plan.id_ = mod_id;
    plan.own_ = ReadRecordedChanges(ModFiles(mod_id));
    const std::set<std::string> own_keys = KeysOf(plan.own_);
    // A mod that recorded no files shares none, so no other mod's record is read.
    if (own_keys.empty()) {
        return plan;
    }

    const double own_date = InstallDate(mod_id);
    std::vector<std::tuple<double, std::string>> later;
    for (const std::string& id : ModFiles::InstalledModIDs()) {
        // Skips the mod itself and ModIDs that are not usable in paths.
        if (id == mod_id || !UsableModID(id)) {
            continue;
        }
        const double date = InstallDate(id);
        // Later means a newer install date, or the same date and a greater ModID, so every other
        // mod falls strictly on one side.
        if (date > own_date || (date == own_date && id > mod_id)) {
            later.emplace_back(date, id);
        }
    }
    // Sorting by date and then ID gives install order, so the first later mod found for a key is
    // the one that changed that file next.
    std::sort(later.begin(), later.end());

    for (const auto& [date, id] : later) {
        LaterMod mod;
        mod.id = id;
        mod.changes = ReadRecordedChanges(ModFiles(id));
        bool shares = false;
        for (const std::string& key : KeysOf(mod.changes)) {
            // Each key goes only to the first later mod that touches it. The stored index points
            // into later_, which stays aligned because every later mod is pushed, whether it
            // shares or not.
            if (own_keys.count(key) != 0 && plan.next_owner_.count(key) == 0) {
                plan.next_owner_[key] = plan.later_.size();
                plan.kept_.insert(key);
                shares = true;
            }
        }
        if (shares) {
            std::string name;
            try {
                name = ReadInstalledModRecord(ModFiles(id).Record()).Config().ModName();
            } catch (const std::exception&) {
            }
            // Falls back to the ModID when the record or its name cannot be read.
            plan.later_names_.push_back(name.empty() ? id : name);
        }
        plan.later_.push_back(std::move(mod));
    }
    return plan;
}

void RemovalPlan::HandOver(Journal* journal) {
    // Nothing is shared, so all records stay as they are.
    if (kept_.empty()) {
        return;
    }
    // Every affected mod is registered with the journal before the first change.
    if (journal != nullptr) {
        // The records, scripts and backups of this mod and the later ones are
        // what the hand-over rewrites, moves and deletes.
        std::vector<std::string> ids{id_};
        for (const LaterMod& mod : later_) {
            ids.push_back(mod.id);
        }
        for (const std::string& id : ids) {
            journal->Plan(GeneratedFilePaths(id));
            journal->BeforeRemoveTree(ModFiles(id).BackupFolder());
        }
    }
    const ModFiles own_files(id_);
    std::vector<std::string> own_dropped;
    for (const auto& [key, index] : next_owner_) {
        LaterMod& next = later_[index];
        const ModFiles next_files(next.id);
        RecordedChanges& theirs = next.changes;
        // have_backup needs both a restore entry of this mod for the key and its backup file still
        // on disk.
        const std::size_t mine = FindRestore(own_, key);
        const bool have_backup = mine != std::string::npos && Exists(own_.restores[mine].backup);
        const std::size_t their = FindRestore(theirs, key);
        if (have_backup && their != std::string::npos) {
            // Their backup holds this mod's bytes; ours what came before it.
            MoveFile(own_.restores[mine].backup,
                     platform::resolve_path(theirs.restores[their].backup));
        } else if (have_backup) {
            // They overwrote the file without a backup: they get ours.
            const std::string backup = next_files.BackupFile(FreeBackupNumber(next_files, theirs));
            if (journal != nullptr) {
                journal->Plan({backup}); // a new file: gone again on a rollback
            }
            // The new restore entry targets the file as the later mod spells it, or as this mod
            // spelled it when the later mod did not install it.
            std::string target = own_.restores[mine].target;
            for (const auto& file : theirs.installed) {
                if (FileKey(file) == key) {
                    target = file; // as they spell it
                    break;
                }
            }
            // The entry is recorded only when the move succeeded; otherwise the later mod stays
            // without a backup.
            if (MoveFile(own_.restores[mine].backup, backup)) {
                theirs.restores.push_back({backup, target});
                next.changed = true;
            }
        } else if (their != std::string::npos) {
            // The file did not exist before this mod (or its bytes were never
            // kept): removing the later mod must not bring this mod's back.
            next.dropped_backups.push_back(theirs.restores[their].backup);
            theirs.restores.erase(theirs.restores.begin() + static_cast<std::ptrdiff_t>(their));
            next.changed = true;
        }
    }
    // Only changed mods are rewritten, and their dropped backups are deleted only after the
    // rewritten record no longer names them.
    for (LaterMod& mod : later_) {
        if (mod.changed) {
            WriteRecordedChanges(ModFiles(mod.id), mod.changes);
            for (const auto& backup : mod.dropped_backups) {
                RemoveFile(backup);
            }
        }
    }

    // This mod no longer answers for the shared files.
    std::erase_if(own_.uninstall_lines, [&](const std::string& line) {
        // Only uninstall lines that delete a kept file are removed; all other lines stay.
        const auto file = DeletedFile(line);
        return file && kept_.count(FileKey(*file)) != 0;
    });
    std::vector<RestoreEntry> keep;
    // Restore entries of kept files leave this mod's record, and their backups are deleted after
    // the record is written. A backup already moved to a later mod is no longer at that path.
    for (const auto& entry : own_.restores) {
        if (kept_.count(FileKey(entry.target)) != 0) {
            own_dropped.push_back(entry.backup);
        } else {
            keep.push_back(entry);
        }
    }
    own_.restores = std::move(keep);
    WriteRecordedChanges(own_files, own_);
    for (const auto& backup : own_dropped) {
        RemoveFile(backup); // a second backup of a shared file, or nothing left to remove
    }
}

} // namespace dln::modscript
