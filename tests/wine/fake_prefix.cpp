/*
 * Builds the folders, drive links and registry files of a Wine or Proton prefix, and a Steam
 * libraryfolders.vdf, so that lookup code can run against a fake home. WineRegistryText produces
 * the registry text, and SetMachine and SetUser write it to system.reg and user.reg, each call
 * replacing the whole file. The constructor makes the user folders, the c: and z: links and an
 * empty system.reg. InstallGame then writes a game program and a machine key that points at it,
 * which replaces any machine keys set before.
 */
#include "wine/fake_prefix.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace dln::test {

namespace fs = std::filesystem;

namespace {

void Symlink(const std::string& target, const std::string& link) {
    fs::create_directories(fs::path(link).parent_path());
    // An old link or file at that name is removed first, because symlink fails on a name that
    // exists; this lets LinkDrive re-point a drive.
    fs::remove(link);
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        throw std::runtime_error("cannot link " + link);
    }
}

const char* const kGuidKey = "Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                             "{34EE6C78-2E26-4535-B152-A1ECB3571D09}";

} // namespace

std::string WineRegistryText(const RegKeys& keys, bool user_file, const char* arch) {
    // The header names the root the keys are relative to, the user's branch for user.reg or
    // Machine for system.reg, with backslashes doubled in the text.
    std::string text = std::string("WINE REGISTRY Version 2\n;; All keys relative to ") +
                       (user_file ? "\\\\User\\\\S-1-5-21-0-0-0-1000" : "\\\\Machine") +
                       "\n\n#arch=" + arch + "\n";
    for (const auto& [key, values] : keys) {
        // Keys come out in the map's sorted order, each with the same fixed time stamp and #time
        // line; every value is written as a quoted string escaped by EscapeRegText.
        text += "\n[" + EscapeRegText(key) + "] 1700000000\n#time=1d9a0b0c0d0e0f0\n";
        for (const auto& [name, value] : values) {
            text += "\"" + EscapeRegText(name) + "\"=\"" + EscapeRegText(value) + "\"\n";
        }
    }
    return text;
}

std::string GameInstallKey(bool wow6432) {
    // The setup and update keys share one uninstall entry name and differ only in the suffix;
    // wow6432 puts them under Wow6432Node.
    return std::string(wow6432 ? "Software\\Wow6432Node\\" : "Software\\") + kGuidKey + "_is1";
}

std::string GameUpdateKey(bool wow6432) {
    return std::string(wow6432 ? "Software\\Wow6432Node\\" : "Software\\") + kGuidKey +
           "_update3.0.5.1";
}

FakePrefix::FakePrefix(const std::string& folder, const std::string& user)
    : folder_(folder.ends_with('/') ? folder : folder + "/"), user_(user) {
    fs::create_directories(documents());
    fs::create_directories(drive_c() + "users/Public");
    // A relative target, resolved from dosdevices, so c: reaches this prefix's drive_c wherever
    // the prefix folder sits.
    LinkDrive('c', "../drive_c");
    LinkDrive('z', "/");
    // An empty system.reg still carries the header and arch line, so a reader finds a registry
    // file with no keys.
    SetMachine({});
}

void FakePrefix::SetMachine(const RegKeys& keys, const char* arch) const {
    WriteFile(folder_ + "system.reg", WineRegistryText(keys, false, arch));
}

void FakePrefix::SetUser(const RegKeys& keys) const {
    WriteFile(folder_ + "user.reg", WineRegistryText(keys, true));
}

void FakePrefix::LinkDrive(char letter, const std::string& target) const {
    // For example, 'd' gives the link dosdevices/d:.
    Symlink(target, folder_ + "dosdevices/" + std::string(1, letter) + ":");
}

void FakePrefix::InstallGame(const std::string& game_folder, const std::string& windows_path,
                             bool wow6432) const {
    WriteFile(game_folder + "/bin/dln.exe", "MZ game");
    // SetMachine replaces system.reg, so only this setup key remains afterwards.
    SetMachine({{GameInstallKey(wow6432),
                 {{"DisplayName", "Dustline"}, {"InstallLocation", windows_path}}}});
}

void WriteLibraryFolders(const std::string& root, const std::vector<std::string>& libraries) {
    std::string text = "\"libraryfolders\"\n{\n";
    // root comes first, so it is entry "0" and the further libraries follow as "1", "2" and so on.
    std::vector<std::string> all = {root};
    all.insert(all.end(), libraries.begin(), libraries.end());
    for (std::size_t i = 0; i < all.size(); ++i) {
        // Only path differs between entries; label, contentid, totalsize and apps are the same
        // fixed text in each.
        text += "\t\"" + std::to_string(i) + "\"\n\t{\n\t\t\"path\"\t\t\"" + all[i] +
                "\"\n\t\t\"label\"\t\t\"\"\n\t\t\"contentid\"\t\t\"4871236490\"\n"
                "\t\t\"totalsize\"\t\t\"0\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t"
                "\"345019233\"\n\t\t}\n\t}\n";
    }
    text += "}\n";
    WriteFile(root + "/steamapps/libraryfolders.vdf", text);
}

std::string ProtonPrefixFolder(const std::string& library, const std::string& appid) {
    // For example, library "/s" and appid "42" give "/s/steamapps/compatdata/42/pfx/".
    return library + "/steamapps/compatdata/" + appid + "/pfx/";
}

} // namespace dln::test
