#include "modscript/script_check.h"

#include "platform/files.h"
#include "platform/paths.h"

#include <filesystem>

namespace dln::modscript {

pascal::IncludeResolver IncludesFrom(const std::string& folder) {
    const std::string base = platform::with_trailing_slash(folder);
    return
        [base](const std::string& name, const std::string&) -> std::optional<pascal::IncludeFile> {
            const std::string path = platform::resolve_path(base + name);
            std::error_code ec;
            if (!std::filesystem::is_regular_file(path, ec)) {
                return std::nullopt;
            }
            auto text = platform::read_file(path);
            if (!text) {
                return std::nullopt;
            }
            return pascal::IncludeFile{path, std::move(*text)};
        };
}

std::string CheckScriptFile(const std::string& file, Host host) {
    auto text = platform::read_file(file);
    if (!text) {
        return file + ":0:0: error: cannot read the file\n";
    }
    pascal::Engine engine;
    register_declarations(engine, host, {});
    std::string folder = std::filesystem::path(file).parent_path().string();
    engine.set_include_resolver(IncludesFrom(folder.empty() ? "." : folder));
    pascal::CompileResult result = engine.compile(file, *text);
    std::string diagnostics;
    for (const auto& m : result.messages) {
        diagnostics += m.file + ":" + std::to_string(m.line) + ":" + std::to_string(m.col) +
                       ": error: " + m.text + "\n";
    }
    if (!result.ok && diagnostics.empty()) {
        diagnostics = file + ":0:0: error: the script does not compile\n";
    }
    return result.ok ? std::string() : diagnostics;
}

} // namespace dln::modscript
