#pragma once
// Shared libraries named by scripts, found the way a Linux user expects from
// the name a script wrote: 'libc.so.6' as it stands, 'c', 'libc' and 'm' as
// the system's libc.so.6 and libm.so.6. Loaded libraries stay loaded until the
// program ends.

#include <string>
#include <string_view>
#include <vector>

namespace dln::pascal::native {

// The files tried for a library name, in order: a name with a '/' is a path
// and only itself; otherwise the name as written when it holds ".so", then
// "lib<name>.so" and "<name>.so" (a "lib" prefix is not doubled), then the
// highest "lib<name>.so.N" found in the folders the loaded system libraries
// come from, in LD_LIBRARY_PATH, /usr/local/lib, /usr/lib and /lib.
std::vector<std::string> library_candidates(std::string_view name);

struct OpenedLibrary {
    void* handle = nullptr; // nullptr: not found
    std::string file;       // the candidate that loaded
    std::string error;      // when not found: what was tried and why
};

// Loads the library (once per name in this process).
OpenedLibrary open_library(const std::string& name);

} // namespace dln::pascal::native
