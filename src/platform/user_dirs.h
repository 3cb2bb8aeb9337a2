#pragma once
// The user's folders, the Linux stand-ins for the Windows shell folders.
// Every result ends with '/'.

#include <string>

namespace dln::platform {

std::string home_dir();
// The Unix user's name ($USER, else the password database); "" when unknown.
// Wine names the Windows user after it.
std::string user_name();
std::string config_home(); // ${XDG_CONFIG_HOME:-$HOME/.config}/   (AppData)
std::string data_home();   // ${XDG_DATA_HOME:-$HOME/.local/share}/
std::string cache_home();  // ${XDG_CACHE_HOME:-$HOME/.cache}/   (Local AppData)
std::string
documents_dir(); // XDG_DOCUMENTS_DIR (user-dirs.dirs), else $HOME/Documents/; created when missing
std::string desktop_dir(); // XDG_DESKTOP_DIR, else $HOME/Desktop/
// The Windows folder has no native twin; see docs/PLATFORM-CHOICES.md.
std::string windows_dir();
std::string temp_dir(); // $TMPDIR, else /tmp/

} // namespace dln::platform
