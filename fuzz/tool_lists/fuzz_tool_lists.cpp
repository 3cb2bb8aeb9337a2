// The two tool lists of the manager folder from any text (tools.ini up to the
// first NUL, tools_menu.ini after it): read, their paths expanded, then a
// tool added and deleted again leaves the lists as they were.

#include "common/ini_file.h"
#include "common/tool_lists.h"
#include "fuzz_support.h"
#include "platform/unicode.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using dln::Tool;
using dln::fuzz::require;

bool same(const std::vector<Tool>& a, const std::vector<Tool>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].display_name != b[i].display_name ||
            a[i].path != b[i].path) {
            return false;
        }
    }
    return true;
}

// A display name from the input: printable bytes (and blanks) only, as the
// tool dialog takes it.
std::string display_name_from(std::string_view text) {
    std::string name;
    for (char c : text.substr(0, 60)) {
        if (static_cast<unsigned char>(c) > ' ' || c == ' ') {
            name += c;
        }
    }
    return name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dln::fuzz::sandbox();
    dln::fuzz::Input input(data, size);
    const std::string tools_text(input.text_until('\0'));
    const std::string menu_text(input.rest());
    dln::fuzz::put_file(dln::ToolListPath(), tools_text);
    dln::fuzz::put_file(dln::ToolMenuPath(), menu_text);

    const std::vector<Tool> tools = dln::ReadTools();
    for (const Tool& tool : tools) {
        require(dln::ToolNameTaken(tool.name), "a listed tool's name is taken");
        dln::ToolForMenuCaption(tool.display_name);
        const std::string expanded = dln::ExpandToolMacros(tool.path);
        dln::CollapseToolMacros(expanded);
        dln::IsEnglOrNumber(tool.name);
        dln::ReplaceOnSpaces(dln::ReplaceSpacesOn(tool.display_name, '_'), '_');
    }

    // A new tool: both files change together or not at all.
    // The path ends in a letter: values are read trimmed.
    const Tool added{"FuzzAddedTool", display_name_from(tools_text),
                     "$mmp$" + display_name_from(menu_text) + "x"};
    for (const std::string& section : dln::IniFile(dln::ToolListPath()).ReadSections()) {
        if (dln::platform::fold_case(section) == "fuzzaddedtool") {
            return 0;
        }
    }
    try {
        dln::WriteTool(added);
    } catch (const dln::IniError&) {
        require(dln::fuzz::read_text(dln::ToolListPath()) == tools_text &&
                    dln::fuzz::read_text(dln::ToolMenuPath()) == menu_text,
                "a refused tool leaves both lists as they were");
        return 0;
    }
    std::vector<Tool> with_added = tools;
    with_added.push_back(dln::ReadTools().back());
    require(same(dln::ReadTools(), with_added), "adding a tool keeps every other tool");
    require(with_added.back().name == added.name && with_added.back().path == added.path,
            "an added tool reads back");
    require(dln::ToolForMenuCaption(added.display_name) == added.name,
            "an added tool's menu item names it");
    dln::DeleteTool(added.name, added.display_name);
    require(same(dln::ReadTools(), tools), "deleting the added tool gives the lists back");
    return 0;
}
