#pragma once
// Where the game is installed. Every program asks here, and every call looks
// again (a new choice, a new prefix or a mended file counts at once):
//   1. our registry store: its "InstallLocation" is the player's own choice and
//      decides on its own, even when that folder is gone;
//   2. Wine prefixes ($WINEPREFIX, ~/.wine, then every Proton prefix of every
//      Steam library, native and Flatpak): the game's key in the prefix's
//      system.reg, in the 32-bit view (Wow6432Node) or the 64-bit one, its
//      Windows path taken through the prefix's drive links. A prefix whose
//      key names no folder is passed over.
// A prefix file that cannot be read is passed over; a line naming it goes to
// standard error (once per program run) and into `problems`.

#include <stdexcept>
#include <string>
#include <vector>

namespace dln {

struct GameLocation {
    bool found = false;
    std::string folder; // the game folder, ending with '/', when found
    // The Wine prefix the game was found in, ending with '/'; "" when it is a
    // plain folder. The game's documents and update key belong to it.
    std::string prefix;
    std::vector<std::string> problems; // files passed over, each named
};

GameLocation LocateGame();

// The documents folder that goes with the game: the prefix's Windows user's
// documents when the game lives in a prefix, the desktop's otherwise.
std::string DocumentsFolderFor(const GameLocation& game);

// Whether the game's 3.0.5.1 update is registered where the game was found.
bool GameUpdateInstalledFor(const GameLocation& game);

// The player's own choice of game folder, for the manager's first-run
// question (and any later way to change it).
enum class GameFolderProblem { None, NoFolder, NoGameProgram };
struct GameFolderCheck {
    bool ok = false;
    GameFolderProblem problem = GameFolderProblem::None;
    std::string folder;  // the folder as it will be remembered: absolute, ending with '/'
    std::string version; // FileVersion of bin/dln.exe; "" when it carries none
    std::string error;   // the localized text saying what is missing, when not ok
};

// Checks that the folder exists and holds bin/dln.exe (each part found
// without regard to case) and reads that program's version. Writes nothing.
GameFolderCheck ValidateGameFolder(const std::string& path);

class GameFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Checks the folder as ValidateGameFolder does, then writes it as the game's
// "InstallLocation" into our registry store, where every program looks first.
// Throws GameFolderError (the check's text) when the folder does not pass and
// platform::RegistryError when the store cannot be written.
GameFolderCheck RememberGameFolder(const std::string& path);

} // namespace dln
