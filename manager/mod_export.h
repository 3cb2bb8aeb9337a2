#pragma once
// The HTML page of the installed-mod list: the export date, the versions, the
// folders, the game update, the mods as the main window lists them, and a
// short system summary, for players asking others for help.

#include "manager/mod_list.h"

#include <string>
#include <string_view>
#include <vector>

namespace dln::manager {

// Everything the page reports besides the list, gathered at export time.
struct ExportFacts {
    std::string date_text;
    std::string game_version;
    std::vector<std::string> versions; // the versions dialog's lines
    std::string game_folder;
    std::string manager_folder;
    bool game_update_installed = false;
    std::string os, cpu, memory;
    std::vector<std::string> adapters;
};

ExportFacts GatherExportFacts();

// &, <, >, " and ' as character references, so a mod's text cannot add markup.
std::string HtmlEscape(std::string_view text);

// The page, lines ended by CR LF. headings are the list's column headings,
// the number column first.
std::string ModListPage(const std::vector<std::string>& headings, const std::vector<ModRow>& rows,
                        const ExportFacts& facts);

// Writes the page to file (missing folders are created, an existing file is
// replaced as a whole); false when the folder or the file cannot be written.
bool ExportModList(const std::vector<std::string>& headings, const std::vector<ModRow>& rows,
                   const std::string& file);

} // namespace dln::manager
