#pragma once
// kit_script try: a package's install script run by the real installer flow
// in a scratch setup (game folder, manager folder, home and registry store of
// its own), reported, then removed again by the real uninstaller flow, and
// every byte compared with how the setup was before.

#include <iosfwd>
#include <string>

namespace dln::console {

struct TryOptions {
    std::string package; // a .dlnmi package, or a folder with system/ and files/
    std::string game;    // copied as the scratch game folder; "" for an empty one
    std::string scratch; // kept there when given (must not exist yet); else a temporary folder
};

// Writes the report to out; dialogs are answered from DLN_ANSWERS or asked on
// in and err. Changes this process's environment (HOME, XDG folders, registry
// store) to the scratch setup for good. Answers the program's exit status: 0
// when the install completed and the removal put every byte back, 1 when the
// install did not complete or something stayed changed, 2 for bad input.
int RunTry(const TryOptions& options, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace dln::console
