#pragma once
// The archive passwords are build settings (CMake cache variables
// DLN_PACKAGE_PASSWORD and DLN_PATCH_PASSWORD), compiled into the program.
// Never print, log or pass them on a command line.

#include <string>

namespace dln::archive {

enum class PasswordSetting {
    Package, // mod packages (.dlnmi)
    Patch,   // the updater's patch archives
};

std::string BuiltInPassword(PasswordSetting setting);

} // namespace dln::archive
