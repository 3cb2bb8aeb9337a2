// kit_relay: turns "/i package" or "/u record" into an operation request and
// starts the installer or uninstaller with it, without waiting.

#include "banner.h"

#include "common/ini_file.h"
#include "common/requests.h"
#include "common/text.h"
#include "platform/console.h"
#include "platform/process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using dln::console::WriteLines;

void WriteSyntax() {
    WriteLines({"Syntax:", "", "kit_relay <Operation> <File name>",
                "where <Operation> must be:", "  /i - run installer;", "  or",
                "  /u - run uninstaller", "", "File in <File name> must exist."});
}

bool IsFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string AsciiLower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return text;
}

} // namespace

int main(int argc, char** argv) {
    dln::platform::set_console_title("Mod Manager KitRelay");
    WriteLines({"************************************", "********DUSTLINE MOD MANAGER********",
                "**************KITRELAY**************", "************Version 1.4*************",
                "************************************", ""});

    std::string operation = argc > 1 ? AsciiLower(argv[1]) : std::string();
    std::string file = argc > 2 ? argv[2] : std::string();
    // A line break in the name would forge lines of the request file.
    if (file.empty() || dln::HasLineBreak(file) || !IsFile(file) ||
        (operation != "/i" && operation != "/u")) {
        WriteSyntax();
        return 0;
    }

    WriteLines({"Executing..."});
    dln::Operation op = operation == "/i" ? dln::Operation::Install : dln::Operation::Uninstall;
    std::string request;
    try {
        request = dln::WriteOperationRequest(op, file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kit_relay: cannot write the request: %s\n", e.what());
        return 1;
    }
    // A missing target program is simply not started (nothing else may open the request).
    std::string target = dln::RequestTarget(op);
    if (::access(target.c_str(), X_OK) == 0) {
        dln::platform::shell_open(target, {request});
    }
    WriteLines({"Done. Shutdown..."});
    return 0;
}
