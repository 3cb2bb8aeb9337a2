#pragma once
// Freedesktop desktop entries as the manager writes them (uninstall shortcuts,
// file associations): the escapes of a value and the quoting of Exec lines, so
// no path with blanks, quotes or '%' changes the command a desktop runs.

#include <string>
#include <vector>

namespace dln::manager {

// A value of a desktop entry: the escapes of the format's string type.
std::string DesktopValue(const std::string& text);
// One argument of an Exec line, always quoted: inside the quotes '"', '`',
// '$' and '\' take a backslash, and '%' is written twice (field codes).
std::string ExecArgument(const std::string& argument);
// The program and the arguments, each quoted, then a field code such as "%f"
// as it stands (empty: none).
std::string ExecLine(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& field_code = {});

} // namespace dln::manager
