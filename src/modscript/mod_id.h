#pragma once
// The rule for a ModID: which may be packed and installed, and which records
// may still be read.

#include <string>
#include <string_view>

namespace dln::modscript {

// A mod's ModID is written into its uninstall script's heading
// ("unit uninstall_" + ModID + ";") and names all its files, so only ASCII
// letters, digits and underscores make a mod that can be removed again. The
// package builder and the installer refuse any other.
bool IsModIdentifier(std::string_view id);

// The refusal of id in words, for the package builder and its authors.
std::string ModIdentifierRule(std::string_view id);

// A ModID becomes part of paths ("installed/configs/" + ModID + ".uncnf",
// "backups/" + ModID): one that could climb out of those folders, name the
// folder itself or name no file at all is not usable. Records written before
// the identifier rule may hold other ModIDs; this is what reading them needs.
bool UsableModID(std::string_view id);

} // namespace dln::modscript
