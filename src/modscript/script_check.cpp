/*
 * Compiles mod scripts without running them, and builds the include resolver that scripts use.
 * IncludesFrom turns a folder into a resolver closure. The closure normalizes each included name
 * against the folder's absolute path and refuses any name that leaves the folder. It then reads
 * the file through ReadScriptText and reports its encoding to a callback. CheckScriptFile reads
 * the main file and gives a fresh engine that resolver plus a library binder that refuses loading.
 * It then compiles and turns the engine's messages into compiler-style error lines, collecting
 * encoding notes for the main file and each include.
 */
#include "modscript/script_check.h"

#include "modscript/library_calls.h"

#include "platform/paths.h"

#include <filesystem>

namespace dln::modscript {

namespace fs = std::filesystem;

pascal::IncludeResolver IncludesFrom(const std::string& folder, EncodingSeen seen,
                                     ScriptSource source) {
    // base ends in a slash so the prefix test below cannot accept a sibling folder whose name
    // merely starts with this one's: base "/mods/a/" rejects "/mods/ab/x.inc".
    const std::string base =
        platform::with_trailing_slash(fs::absolute(folder).lexically_normal().string());
    return [base, seen, source](const std::string& name,
                                const std::string&) -> std::optional<pascal::IncludeFile> {
        // Judged by the name as written, before any folder is looked at.
        const std::string wanted =
            fs::path(platform::normalize_path(base + name)).lexically_normal().string();
        // A name that normalizes to the folder itself, such as "sub/..", leaves wanted exactly as
        // long as base and is refused as well.
        if (wanted.compare(0, base.size(), base) != 0 || wanted.size() == base.size()) {
            throw pascal::IncludeRefused("Include file '" + name +
                                         "' lies outside the script's folder; only files in "
                                         "that folder and below it are packed with the mod");
        }
        // The disk is consulted only after the lexical check; a missing or unreadable include
        // gives nullopt and is left to the engine rather than thrown.
        const std::string path = platform::resolve_path(wanted);
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) {
            return std::nullopt;
        }
        auto text = ReadScriptText(path, source);
        if (!text) {
            return std::nullopt;
        }
        if (seen) {
            seen(path, text->encoding);
        }
        return pascal::IncludeFile{path, std::move(text->text)};
    };
}

std::string EncodingNote(const std::string& file, ScriptEncoding encoding) {
    if (encoding != ScriptEncoding::Windows1251) {
        return {};
    }
    return file + ": note: not valid UTF-8, read as " + std::string(EncodingName(encoding));
}

std::string CheckScriptFile(const std::string& file, Host host, std::vector<std::string>* notes) {
    auto text = ReadScriptText(file);
    if (!text) {
        return file + ":0:0: error: cannot read the file\n";
    }
    auto note = [notes](const std::string& path, ScriptEncoding encoding) {
        if (notes != nullptr && encoding == ScriptEncoding::Windows1251) {
            notes->push_back(EncodingNote(path, encoding));
        }
    };
    note(file, text->encoding);
    pascal::Engine engine;
    register_declarations(engine, host, {});
    // The declarations are checked (a Windows routine against the shape it is
    // answered in); nothing runs, so nothing is loaded.
    LibraryCalls libraries(LibraryTrust::Refused, nullptr);
    engine.set_external_binder(libraries.Binder());
    std::string folder = fs::path(file).parent_path().string();
    // A bare file name has an empty parent path, so "." makes its includes resolve against the
    // current folder.
    engine.set_include_resolver(IncludesFrom(folder.empty() ? "." : folder, note));
    pascal::CompileResult result = engine.compile(file, text->text);
    std::string diagnostics;
    for (const auto& m : result.messages) {
        diagnostics += m.file + ":" + std::to_string(m.line) + ":" + std::to_string(m.col) +
                       ": error: " + m.text + "\n";
    }
    // A failed compile that produced no messages still yields one error line, keeping the empty
    // answer for success alone.
    if (!result.ok && diagnostics.empty()) {
        diagnostics = file + ":0:0: error: the script does not compile\n";
    }
    return result.ok ? std::string() : diagnostics;
}

} // namespace dln::modscript
