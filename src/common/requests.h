#pragma once
// Operation requests: how the manager and the shell bridge hand a package or
// an installed-mod record to the installer or the uninstaller. A request is a
// small INI file in the cache folder; its name is the one parameter the
// started program gets.

#include <optional>
#include <string>

namespace dln {

enum class Operation { Install, Uninstall };

// ".mip" or ".mup"
const char* RequestExtension(Operation operation);
// kit_deploy or kit_revert in the manager folder.
std::string RequestTarget(Operation operation);

// "prm_" + short date + "_" + long time (time separator "."), from the
// system's formats; characters a file name cannot hold become '-'.
std::string RequestName();

// Writes the request (exactly "[Params]", "filename=...", "silent=0", each
// ending with CRLF, for a new file) and returns its name. Throws IniError
// when the file cannot be written or the path holds a line break.
std::string WriteOperationRequest(Operation operation, const std::string& file);

struct OperationRequest {
    std::string file; // as written in the request, in local form
    bool silent = false;
};

// Reads and deletes the request named on the command line. When the request
// or the file it names is missing, shows the program's request message
// (installer messages 55, uninstaller messages 58) and answers nullopt: the
// program then ends. A name that is not a plain file name counts as missing.
std::optional<OperationRequest> ReadOperationRequest(Operation operation, const std::string& name);

} // namespace dln
