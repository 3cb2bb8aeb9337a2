// util_enlist: adds one external tool to the manager's tool list from the
// command line.

#include "banner.h"

#include "common/ini_file.h"
#include "common/tool_lists.h"
#include "platform/console.h"

#include <cstdio>
#include <string>

namespace {

using dln::console::WriteLines;

// Ends the program at once, as the check that failed demands.
struct Abort {
    // Exit status that main returns once a check in AddTool has failed.
    int status;
};

// Checks run in order, name format first and then whether the name is taken, and only then writes.
// A failed check prints its message and throws Abort{1}, which main turns into exit status 1. An
// IniError from WriteTool passes through to main's second handler.
void AddTool(const std::string& name, const std::string& display_name, const std::string& path) {
    if (!dln::IsEnglOrNumber(name)) {
        WriteLines({"Incorrect tools name!"});
        throw Abort{1};
    }
    if (dln::ToolNameTaken(name)) {
        std::string line = "Tool with name " + name + " is already exist! Shutdown...";
        WriteLines({line.c_str()});
        throw Abort{1};
    }
    dln::WriteTool(dln::Tool{name, display_name, path});
}

} // namespace

int main(int argc, char** argv) {
    dln::platform::set_console_title("Dustline Mod Manager Util Enlist");
    WriteLines({"************************************", "********DUSTLINE MOD MANAGER********",
                "************UTIL ENLIST*************", "************version 1.1*************",
                "************************************", ""});

    // A missing argument becomes an empty string, so one check covers both too few arguments and
    // empty ones, and ends with status 0.
    std::string UName = argc > 1 ? argv[1] : "";
    std::string UDisplayName = argc > 2 ? argv[2] : "";
    std::string UPath = argc > 3 ? argv[3] : "";
    if (UName.empty() || UDisplayName.empty() || UPath.empty()) {
        WriteLines({"No input parametrs. Shutdown..."});
        return 0;
    }
    // The display name is changed before it is printed, so the lines shown below carry the same
    // value that AddTool stores.
    UDisplayName = dln::ReplaceOnSpaces(UDisplayName, '#');
    std::string shown[] = {"Tools name: " + UName, "Tools display name: " + UDisplayName,
                           "Tools path: " + UPath};
    for (const std::string& line : shown) {
        WriteLines({line.c_str()});
    }
    try {
        AddTool(UName, UDisplayName, UPath);
    } catch (const Abort& abort) {
        return abort.status;
    } catch (const dln::IniError& e) {
        std::fprintf(stderr, "util_enlist: cannot write the tool list: %s\n", e.what());
        return 1;
    }
    WriteLines({"Tool was added sucsessfully! Shutdown..."});
    return 0;
}
