#pragma once
// First start of the packaged manager. The package puts one read-only copy of
// the manager folder under /opt; every user needs a writable manager folder of
// their own (settings, cache, records, backups). The user's folder mirrors the
// shipped one with symbolic links, so a package upgrade reaches every user at
// once, while anything the user's folder holds as a real file stays theirs.

#include <filesystem>
#include <stdexcept>
#include <string>

namespace dln::desktop {

class FirstRunError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct LayoutResult {
    int linked = 0;  // links made to shipped files that were missing
    int removed = 0; // links removed because their shipped file is gone
};

// Makes folder a complete manager folder: its writable folders exist, and every
// file of shipped (except skip_name at its top) is there, as a link into shipped
// when the folder has nothing of that name. Never replaces or deletes a real
// file; removes only links into shipped whose target is gone. Safe to repeat.
LayoutResult LayOutManagerFolder(const std::filesystem::path& shipped,
                                 const std::filesystem::path& folder,
                                 const std::string& skip_name = {});

// The whole first-run step: takes the manager folder the registry names (or the
// default one), lays it out from shipped and, when the registry named none,
// records it there so every program finds the same folder. Returns the folder.
std::string PrepareManagerFolder(const std::filesystem::path& shipped,
                                 const std::string& skip_name = {});

} // namespace dln::desktop
