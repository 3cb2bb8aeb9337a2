// Request files: any text read as an operation request from the cache
// folder, and the writer's request for a package of any name (but line
// breaks) read back to that very file.

#include "common/environment.h"
#include "common/ini_file.h"
#include "common/requests.h"
#include "fuzz_support.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using dln::Operation;
using dln::fuzz::require;

// A file name from the input: any bytes but '/', NUL and '\\' (which
// requests read as a Windows separator), never "." or "..".
std::string file_name_from(std::string_view text) {
    std::string name;
    for (char c : text.substr(0, 100)) {
        if (c != '/' && c != '\0' && c != '\\') {
            name += c;
        }
    }
    return name.empty() || name == "." || name == ".." ? "package.dlnmi" : name;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const dln::fuzz::Sandbox& box = dln::fuzz::sandbox();
    // Requests may name a package relative to the working folder.
    static const bool in_sandbox = ::chdir(box.root.c_str()) == 0;
    require(in_sandbox, "the sandbox is the working folder");
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Operation operation = size % 2 == 0 ? Operation::Install : Operation::Uninstall;

    // The package a request may name exists.
    dln::fuzz::put_file(box.root + "package.dlnmi", "7z");
    dln::fuzz::put_file(dln::CachePath() + "fuzz" + dln::RequestExtension(operation), text);
    std::optional<dln::OperationRequest> request = dln::ReadOperationRequest(operation, "fuzz");
    require(!std::filesystem::exists(dln::CachePath() + "fuzz" + dln::RequestExtension(operation)),
            "a request is read once");
    require(!request || std::filesystem::is_regular_file(request->file),
            "a request answers only with a file that is there");

    // Written and read back.
    const std::string package = box.root + "packages/" + file_name_from(text);
    std::filesystem::create_directories(box.root + "packages");
    const bool has_line_break = package.find_first_of("\r\n") != std::string::npos;
    dln::fuzz::put_file(package, "7z");
    std::string name;
    try {
        name = dln::WriteOperationRequest(operation, package);
        require(!has_line_break, "a name with a line break is refused");
    } catch (const dln::IniError&) {
        require(has_line_break, "only a name with a line break is refused");
        std::filesystem::remove(package);
        return 0;
    }
    std::optional<dln::OperationRequest> back = dln::ReadOperationRequest(operation, name);
    require(back && back->file == package && !back->silent, "a written request reads back");
    std::filesystem::remove(package);
    return 0;
}
