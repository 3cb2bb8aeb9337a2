#pragma once
// Folder clean-up and starting programs.

#include <string>

namespace dln {

// Deletes a folder tree (path without trailing '/'); read-only files go too.
// Links are removed, never followed. Failures are silent: what cannot be
// deleted stays, and then so does the folder. Always true.
bool DeleteFolder(const std::string& path);

// Empties the cache folder: files lying directly in it (except read-only
// ones, which stay) and every subfolder tree. The folder itself stays.
void ClearCache();

// Starts program with the parameter string (split by Windows command-line
// rules), working folder = the program's folder, and waits for its end.
// show_state is kept for the callers' sake; windows decide their own state here.
// In unattended mode the child gets the DLN_ANSWERS this program has not
// taken, and they count as taken once it was started.
bool RunAndWait(const std::string& program, const std::string& parameters, int show_state);

} // namespace dln
