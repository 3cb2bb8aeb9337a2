#pragma once
// Patches for the updater and patch installer tests: the patch folder layout,
// packed with the patch password by the package builder, and the small
// programs whose version records stand in for manager builds.

#include <map>
#include <string>

namespace dln::test {

struct PatchSpec {
    std::string patch_ini;                    // system/patch.ini
    std::map<std::string, std::string> files; // files/<name>
    std::map<std::string, std::string> run;   // run/<name>, executable
    std::string language;                     // system/language.lng; empty: PatchLanguage()
    bool logo = true;                         // system/logo.png
};

// The patch's texts: ls_0 "Patch %s", ls_6 "Apply %s?%s%s", ...
std::string PatchLanguage();
// A PNG picture of the logo's size.
std::string LogoPng();
// Lays out a patch folder.
void WritePatchFolder(const std::string& folder, const PatchSpec& spec);
// Packs folder into archive (replaced) with the updater's patch password.
void PackPatch(const std::string& folder, const std::string& archive);
// A program of ours whose FileVersion ends in the build (143 or 150).
std::string HubProbe(int build);

} // namespace dln::test
