/*
 * Escapes desktop entry values and builds Exec lines: ExecArgument quotes one word, and ExecLine
 * joins the quoted program, the quoted arguments and an optional field code. The callers in this
 * program pass the finished Exec line through DesktopValue as well, so a backslash inside an
 * argument ends up written as four.
 */
#include "manager/desktop_entry.h"

namespace dln::manager {

std::string DesktopValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Example: the argument 50% off$ becomes "50%% off\$", with quotes added. The special characters
// take one backslash each, and '%' is doubled instead.
std::string ExecArgument(const std::string& argument) {
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
        }
        out += c == '%' ? std::string("%%") : std::string(1, c);
    }
    return out + "\"";
}

std::string ExecLine(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& field_code) {
    std::string exec = ExecArgument(program);
    for (const std::string& argument : arguments) {
        exec += " " + ExecArgument(argument);
    }
    if (!field_code.empty()) {
        exec += " " + field_code;
    }
    return exec;
}

} // namespace dln::manager
