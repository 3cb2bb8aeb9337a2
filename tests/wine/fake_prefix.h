#pragma once
// Wine prefixes and Steam installations laid out in a sandbox's home as Wine,
// Proton and Steam lay them out: registry files in Wine's text format written
// here by hand, dosdevices links, users' folders, libraryfolders.vdf.

#include "testkit/testkit.h"

#include <map>
#include <string>
#include <vector>

namespace dln::test {

// key -> (value name -> string value)
using RegKeys = std::map<std::string, std::map<std::string, std::string>>;

// A registry file as Wine writes it ("#arch=win64" for a 64-bit prefix).
std::string WineRegistryText(const RegKeys& keys, bool user_file = false,
                             const char* arch = "win64");

// The game's setup key, in the 32-bit view (Wow6432Node) or the 64-bit one.
std::string GameInstallKey(bool wow6432);
std::string GameUpdateKey(bool wow6432);

class FakePrefix {
public:
    // Makes the prefix: dosdevices/c: -> ../drive_c, z: -> /, the user's
    // drive_c/users/<user>/Documents/ and drive_c/users/Public/, an empty
    // system.reg.
    explicit FakePrefix(const std::string& folder, const std::string& user = "steamuser");

    std::string folder() const { return folder_; } // ends with '/'
    std::string drive_c() const { return folder_ + "drive_c/"; }
    std::string documents() const { return drive_c() + "users/" + user_ + "/Documents/"; }

    void SetMachine(const RegKeys& keys, const char* arch = "win64") const;
    void SetUser(const RegKeys& keys) const;
    void LinkDrive(char letter, const std::string& target) const;

    // The game's setup ran here: game_folder (Linux path) exists with
    // bin/dln.exe, and system.reg names it as windows_path in one view.
    void InstallGame(const std::string& game_folder, const std::string& windows_path,
                     bool wow6432) const;

private:
    std::string folder_;
    std::string user_;
};

// A Steam installation at root whose steamapps/libraryfolders.vdf lists root
// itself and the further libraries, as Steam writes the file today.
void WriteLibraryFolders(const std::string& root, const std::vector<std::string>& libraries);

// library/steamapps/compatdata/<appid>/pfx/
std::string ProtonPrefixFolder(const std::string& library, const std::string& appid);

} // namespace dln::test
