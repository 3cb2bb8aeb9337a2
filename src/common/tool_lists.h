#pragma once
// The tool list files of the manager folder: "tools.ini" (one section per
// tool: displayname, path) and "tools_menu.ini" (section "menuitems": the
// display name with blanks as '_' -> the tool name).

#include <string>
#include <string_view>
#include <vector>

namespace dln {

std::string ToolListPath(); // manager folder + "tools.ini"
std::string ToolMenuPath(); // manager folder + "tools_menu.ini"

// First character an ASCII letter, the others ASCII letters or digits.
bool IsEnglOrNumber(std::string_view name);
// Every blank becomes `c`; every `c` becomes a blank.
std::string ReplaceSpacesOn(std::string_view text, char c);
std::string ReplaceOnSpaces(std::string_view text, char c);

struct Tool {
    std::string name;
    std::string display_name;
    std::string path;
};

// Tools in file order.
std::vector<Tool> ReadTools();
// True when a section has exactly this name (letter case included).
bool ToolNameTaken(std::string_view name);
// Writes the tool's section and its menu key. Throws IniError.
void WriteTool(const Tool& tool);
// Rewrites an existing tool; its old menu key goes.
void UpdateTool(const Tool& tool, std::string_view old_display_name);
void DeleteTool(std::string_view name, std::string_view display_name);
// The tool name behind a menu caption ("" when unknown).
std::string ToolForMenuCaption(std::string_view caption);

// Path macros of tool paths: $mmp$ manager folder, $gp$ game folder,
// $wd$ Windows folder, $wud$ documents folder, tried in this order.
// The first macro found anywhere in the path is expanded by putting its folder
// in place of the path's first characters, as many as the macro has (so a
// macro that does not lead the path cuts whatever stands there).
std::string ExpandToolMacros(std::string_view path);
// The reverse: the first folder found anywhere in the file name is collapsed
// by putting its macro in place of the name's first characters, as many as
// the folder has.
std::string CollapseToolMacros(std::string_view file);

} // namespace dln
