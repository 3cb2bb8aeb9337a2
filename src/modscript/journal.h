#pragma once
// Installs and removals as transactions. Before the installer or the
// uninstaller changes a file or folder, it writes what the change will undo to
// the operation journal in the manager folder ("installed/journal/"); an
// operation that does not complete is undone from it, newest entry first.
//
// The journal is a log of typed entries, each framed by its length and a
// CRC-32, so a torn last entry (a write cut short) is recognised and ignored.
// The bytes of an existing file are kept beside the log before the file is
// replaced, written in place or deleted: as a hard link to the file (the old
// inode survives a replacement by rename or a delete) or, where no link can be
// made, as a synced copy. An entry reaches the disk before its change: the
// log is fsynced before every change it does not already cover, and Plan()
// covers many planned changes with one fsync, so the common case of a mod's
// files costs one sync for the whole operation.

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace dln::modscript {

// The one lock that the installer and the uninstaller hold for their whole
// run, and that the manager takes while it finishes an interrupted operation.
inline constexpr const char* kOperationLockId = "KITDEPLY-APP7-4815-2300-QX93TR58WM20ZK";

enum class OperationKind { Install, Removal };

// The journal folder of the manager folder.
std::string JournalFolder();

class Journal {
public:
    // Nothing is written before the first change (or plan).
    Journal(OperationKind kind, std::string mod_id, std::string mod_name);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Before path (resolved) is created, replaced through a rename or deleted.
    void BeforeReplace(const std::string& path);
    // Before path is written in place: its bytes are copied, never linked.
    void BeforeInPlaceWrite(const std::string& path);
    // Before folder (resolved) is created together with its missing parents.
    void BeforeCreateFolder(const std::string& folder);
    // Before the folder tree is deleted: every file and folder in it.
    void BeforeRemoveTree(const std::string& folder);
    // Covers changes the operation expects to make, with one sync for all:
    // files that exist are kept, absent ones are noted (with their missing
    // folders) so that whatever the operation creates there is removed again.
    void Plan(const std::vector<std::string>& paths);

    // The operation's changes are all made: syncs every path it covers (and
    // the folders holding them) and marks the operation committed (synced).
    void Commit();
    // The operation is over: the journal and what it kept are removed.
    void Finish();
    // Undoes every change, newest first, then removes the journal. Throws
    // (keeping the journal for the next start) when a file cannot be put back.
    void RollBack();

    // True once the journal is on disk and neither finished nor rolled back.
    bool Open() const { return fd_ >= 0; }

private:
    void Start();
    // Closes the log; answers whether it was open (written and not ended).
    bool End();
    void Append(char type, const std::vector<std::string>& fields);
    void Sync();
    // Makes sure path is covered by a durable entry; answers whether it was
    // covered already (nothing to do then).
    bool EnsureDurable(const std::string& path);
    // Keeps the bytes of the existing file path beside the log (S entry).
    void Keep(const std::string& path, bool copy);
    // N entry for an absent file, F entries for its missing folders first.
    void NoteAbsent(const std::string& path);
    void NoteFolder(char type, const std::string& folder);

    OperationKind kind_;
    std::string mod_id_, mod_name_;
    int fd_ = -1;
    bool ended_ = false;
    std::size_t entries_ = 0;
    std::size_t synced_ = 0; // entries below this index are on disk
    bool folder_dirty_ = false;
    int kept_ = 0;
    std::unordered_map<std::string, std::size_t> covered_; // path -> its entry
};

// Finishes an operation that a killed (or powered-off) installer or
// uninstaller left in the journal, and tells the player once what was done.
// The caller holds the operation lock. A killed install is undone; a removal
// killed before its commit is undone (the mod stays installed and can be
// removed again), one killed after it is completed. Answers whether there was
// anything to finish.
bool FinishInterruptedOperation();

// For the manager at its start: when no installer or uninstaller is running
// (the operation lock is free), FinishInterruptedOperation under the lock.
void FinishInterruptedOperationIfIdle();

} // namespace dln::modscript
