/*
 * Keeps two INI files of the manager folder in step. tools.ini holds one section per tool, and
 * tools_menu.ini maps a menu caption, with blanks turned into '_', back to that section's name.
 * Writing, updating and deleting a tool each touch both files. ToolForMenuCaption turns a caption
 * into a key by the same blank-to-underscore rule, so a caption must match the stored display name
 * exactly. Tool paths swap between a macro and its folder using the fixed list from Macros. Every
 * call opens its files afresh, so nothing is cached between calls.
 */
#include "common/tool_lists.h"

#include "common/environment.h"
#include "common/ini_file.h"
#include "platform/user_dirs.h"

#include <utility>

namespace dln {

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The macros with their folders, in the order they are tried.
std::vector<std::pair<std::string, std::string>> Macros() {
    // The list is built anew on each call, so folder lookups are current, and its order decides
    // which macro wins when several would match.
    return {{"$mmp$", GetDLN_SMPath()},
            {"$gp$", GetDLNPath()},
            {"$wd$", platform::windows_dir()},
            {"$wud$", GetMyDocumentsPath()}};
}

} // namespace

std::string ToolListPath() {
    return GetDLN_SMPath() + "tools.ini";
}

std::string ToolMenuPath() {
    return GetDLN_SMPath() + "tools_menu.ini";
}

bool IsEnglOrNumber(std::string_view name) {
    // Empty text and a leading digit are both refused: "7zip" fails, while "zip7" passes.
    if (name.empty() || !IsAsciiLetter(name.front())) {
        return false;
    }
    for (char c : name) {
        if (!IsAsciiLetter(c) && !(c >= '0' && c <= '9')) {
            return false;
        }
    }
    return true;
}

// With c = '_', "My Tool" becomes "My_Tool", the menu key form; ReplaceOnSpaces undoes this only
// when the name held no '_' of its own.
std::string ReplaceSpacesOn(std::string_view text, char c) {
    std::string out(text);
    for (char& ch : out) {
        if (ch == ' ') {
            ch = c;
        }
    }
    return out;
}

std::string ReplaceOnSpaces(std::string_view text, char c) {
    std::string out(text);
    for (char& ch : out) {
        if (ch == c) {
            ch = ' ';
        }
    }
    return out;
}

std::vector<Tool> ReadTools() {
    IniFile list(ToolListPath());
    std::vector<Tool> tools;
    for (const std::string& name : list.ReadSections()) {
        // A section lacking displayname or path still yields a tool, with "" in that field.
        tools.push_back(Tool{name, list.ReadString(name, "displayname", ""),
                             list.ReadString(name, "path", "")});
    }
    return tools;
}

bool ToolNameTaken(std::string_view name) {
    for (const std::string& section : IniFile(ToolListPath()).ReadSections()) {
        if (section == name) {
            return true;
        }
    }
    return false;
}

void WriteTool(const Tool& tool) {
    // Check everything first: a refused tool leaves both files as they were.
    IniFile::CheckEntry(tool.name, "displayname", tool.display_name);
    IniFile::CheckEntry(tool.name, "path", tool.path);
    // The menu key derived from the display name is checked too, since it is what tools_menu.ini
    // will hold.
    IniFile::CheckEntry("menuitems", ReplaceSpacesOn(tool.display_name, '_'), tool.name);
    IniFile list(ToolListPath());
    list.WriteString(tool.name, "displayname", tool.display_name);
    list.WriteString(tool.name, "path", tool.path);
    // The menu file is written last, so the tool's section exists before any caption points at it.
    IniFile(ToolMenuPath())
        .WriteString("menuitems", ReplaceSpacesOn(tool.display_name, '_'), tool.name);
}

void UpdateTool(const Tool& tool, std::string_view old_display_name) {
    IniFile list(ToolListPath());
    list.WriteString(tool.name, "displayname", tool.display_name);
    list.WriteString(tool.name, "path", tool.path);
    IniFile menu(ToolMenuPath());
    // The old key is deleted before the new one is written. When the display name is unchanged,
    // the same key is deleted and then written back, so the entry survives.
    menu.DeleteKey("menuitems", ReplaceSpacesOn(old_display_name, '_'));
    menu.WriteString("menuitems", ReplaceSpacesOn(tool.display_name, '_'), tool.name);
}

void DeleteTool(std::string_view name, std::string_view display_name) {
    IniFile(ToolListPath()).EraseSection(name);
    // The display name passed here must be the current one; otherwise its menu key is not found
    // and stays in the menu file.
    IniFile(ToolMenuPath()).DeleteKey("menuitems", ReplaceSpacesOn(display_name, '_'));
}

std::string ToolForMenuCaption(std::string_view caption) {
    // Blanks in the caption become '_' exactly as when the key was written, so the caption "My
    // Tool" finds the key "My_Tool".
    return IniFile(ToolMenuPath()).ReadString("menuitems", ReplaceSpacesOn(caption, '_'), "");
}

std::string ExpandToolMacros(std::string_view path) {
    for (const auto& [macro, folder] : Macros()) {
        if (path.find(macro) != std::string_view::npos) {
            // For example, "$gp$tools/x.exe" becomes the game folder followed by "tools/x.exe".
            return folder + std::string(path.substr(std::min(macro.size(), path.size())));
        }
    }
    return std::string(path);
}

std::string CollapseToolMacros(std::string_view file) {
    for (const auto& [macro, folder] : Macros()) {
        // An empty folder is skipped, because searching for "" would match every name at position
        // 0.
        if (!folder.empty() && file.find(folder) != std::string_view::npos) {
            return macro + std::string(file.substr(std::min(folder.size(), file.size())));
        }
    }
    return std::string(file);
}

} // namespace dln
