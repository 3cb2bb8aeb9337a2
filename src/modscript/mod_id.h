#pragma once
// The rule for a ModID that may name files and folders in the manager folder.

#include <string_view>

namespace dln::modscript {

// A ModID becomes part of paths ("installed/configs/" + ModID + ".uncnf",
// "backups/" + ModID): one that could climb out of those folders, name the
// folder itself or name no file at all is not usable.
bool UsableModID(std::string_view id);

} // namespace dln::modscript
