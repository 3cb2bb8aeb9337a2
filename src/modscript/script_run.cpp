#include "modscript/script_run.h"

#include "common/environment.h"
#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "modscript/script_text.h"
#include "platform/paths.h"

#include <iostream>

namespace dln::modscript {

namespace {
const std::string kLineBreak = "\r\n";
} // namespace

std::string ScriptNameForAuthor(const std::string& file) {
    // The installer runs the script from the cache folder, which is emptied
    // afterwards: the author knows the file by its place in the package.
    const std::string cache = platform::resolve_path(CachePath());
    const std::string resolved = platform::resolve_path(file);
    if (!cache.empty() && resolved.size() > cache.size() &&
        resolved.compare(0, cache.size(), cache) == 0) {
        return resolved.substr(cache.size());
    }
    return file;
}

bool CompileAndRunScript(pascal::Engine& engine, const std::string& path, ScriptSource source,
                         const std::string& mod_name, const bool& aborted,
                         const std::function<void(bool completed)>& after_execute) {
    // Folders are read once for the whole run, not once per file looked up.
    platform::FolderListings listings;
    auto report = [&](const std::string& reason) {
        ShowMessageBox(Format(GetMessageString(4), {mod_name, kLineBreak, kLineBreak, reason}),
                       mbError, mbOK);
    };
    // A script that cannot be read is reported like one that cannot be
    // compiled: either way nothing has been touched.
    auto text = ReadScriptText(platform::resolve_path(path), source);
    pascal::CompileResult compiled;
    if (text) {
        compiled = engine.compile(path, text->text);
    } else {
        std::cerr << ScriptNameForAuthor(path) << ": cannot be read\n";
    }
    if (!compiled.ok) {
        // The box keeps to the reason; the details are for the mod's author.
        for (const auto& m : compiled.messages) {
            std::cerr << ScriptNameForAuthor(m.file) << ":" << m.line << ":" << m.col
                      << ": error: " << m.text << "\n";
        }
        report(GetMessageString(5));
        return false;
    }
    pascal::RunResult run = engine.run();
    after_execute(run.status == pascal::RunStatus::Succeeded && !aborted);
    if (run.status != pascal::RunStatus::Succeeded && !aborted) {
        std::cerr << ScriptNameForAuthor(run.file.empty() ? path : run.file) << ":" << run.line
                  << ":" << run.col << ": runtime error: " << run.message << "\n";
        report(GetMessageString(6));
        return false;
    }
    return true;
}

} // namespace dln::modscript
