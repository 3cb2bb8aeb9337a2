// kit_script: the mod author's tool.
//   kit_script check [--uninstaller] FILE   compile against the installer's (or the
//                                           uninstaller's) registrations
//   kit_script run FILE                     compile and run with the standard library
//                                           plus Print and WriteLn
//   kit_script try PACKAGE|DIR [--game DIR] [--keep DIR]
//                                           install with the real installer in a
//                                           scratch setup, report, remove, compare
//   kit_script dump FILE                    compile as `run` does and print the
//                                           compiled form (the node tree of each routine)

#include "modscript/declarations.h"
#include "modscript/library_calls.h"
#include "modscript/script_check.h"
#include "modscript/script_files.h"
#include "modscript/script_text.h"
#include "pascal/engine.h"
#include "platform/files.h"
#include "scriptforms/forms_library.h"
#include "try/script_try.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using dln::pascal::Engine;

int usage() {
    std::cerr << "usage: kit_script check [--uninstaller] FILE\n"
                 "       kit_script run FILE\n"
                 "       kit_script try PACKAGE.dlnmi|DIR [--game DIR] [--keep DIR]\n"
                 "       kit_script dump FILE\n";
    return 64;
}

// Include directives name files next to the main script; Windows separators
// and letter case are forgiven the way the installer forgives them.
bool compile(Engine& engine, const std::string& file) {
    auto text = dln::modscript::ReadScriptText(file);
    if (!text) {
        std::cerr << file << ":0:0: error: cannot read the file\n";
        return false;
    }
    std::string folder = fs::path(file).parent_path().string();
    engine.set_include_resolver(dln::modscript::IncludesFrom(folder.empty() ? "." : folder));
    dln::pascal::CompileResult r = engine.compile(file, text->text);
    for (const auto& m : r.messages) {
        std::cerr << m.file << ":" << m.line << ":" << m.col << ": error: " << m.text << "\n";
    }
    return r.ok;
}

int check(int argc, char** argv) {
    bool uninstaller = false;
    std::string file;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--uninstaller") {
            uninstaller = true;
        } else if (file.empty()) {
            file = a;
        } else {
            return usage();
        }
    }
    if (file.empty()) {
        return usage();
    }
    std::vector<std::string> notes;
    std::string diagnostics = dln::modscript::CheckScriptFile(
        file, uninstaller ? dln::modscript::Host::Uninstaller : dln::modscript::Host::Installer,
        &notes);
    for (const auto& note : notes) {
        std::cerr << note << "\n";
    }
    std::cerr << diagnostics;
    return diagnostics.empty() ? 0 : 1;
}

// The engine `run` and `dump` compile with: the standard library, Print and
// WriteLn, the files next to the script, and calls into any library (the
// author's own machine).
void add_console(Engine& engine) {
    static dln::modscript::LibraryCalls libraries(dln::modscript::LibraryTrust::Trusted, nullptr);
    engine.set_external_binder(libraries.Binder());
    auto print = [](dln::pascal::Call& c) {
        std::string_view s = c.string(0);
        if (!s.empty()) { // an empty view may hold no address at all
            std::fwrite(s.data(), 1, s.size(), stdout);
        }
        std::fputc('\n', stdout);
    };
    engine.add_function("procedure Print(const S: string);", print);
    engine.add_function("procedure WriteLn(const S: string);", print);
    engine.set_file_access(dln::modscript::ScriptFileAccess());
}

int run(int argc, char** argv) {
    if (argc != 3) {
        return usage();
    }
    std::string file = argv[2];
    Engine engine;
    add_console(engine);
    if (!compile(engine, file)) {
        return 1;
    }
    dln::pascal::RunResult r = engine.run();
    std::fflush(stdout);
    if (r.status == dln::pascal::RunStatus::Failed) {
        std::cerr << (r.file.empty() ? file : r.file) << ":" << r.line << ":" << r.col
                  << ": runtime error: " << r.message << "\n";
        for (std::size_t i = 1; i < r.call_stack.size(); ++i) {
            const auto& e = r.call_stack[i];
            std::cerr << "  called from " << (e.function.empty() ? "main" : e.function) << " at "
                      << e.file << ":" << e.line << ":" << e.col << "\n";
        }
        return 2;
    }
    return 0;
}

int trial(int argc, char** argv) {
    dln::console::TryOptions options;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--game" || a == "--keep") && i + 1 < argc) {
            (a == "--game" ? options.game : options.scratch) = argv[++i];
        } else if (options.package.empty() && a.rfind("--", 0) != 0) {
            options.package = a;
        } else {
            return usage();
        }
    }
    if (options.package.empty()) {
        return usage();
    }
    return dln::console::RunTry(options, std::cin, std::cout, std::cerr);
}

int dump(int argc, char** argv) {
    if (argc != 3) {
        return usage();
    }
    Engine engine;
    add_console(engine);
    if (!compile(engine, argv[2])) {
        return 1;
    }
    std::cout << engine.dump();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage();
    }
    std::string cmd = argv[1];
    // Scripts know the forms library as the installer does; no window opens
    // here, so a form a script creates is a run-time error naming the cause.
    dln::modscript::AddScriptLibrary(dln::scriptforms::RegisterFormsLibrary);
    if (cmd == "check") {
        return check(argc, argv);
    }
    if (cmd == "run") {
        return run(argc, argv);
    }
    if (cmd == "try") {
        return trial(argc, argv);
    }
    if (cmd == "dump") {
        return dump(argc, argv);
    }
    return usage();
}
