#pragma once
// The one table of what the installer and the uninstaller register for their
// scripts: types by declaration text, the variables Application and Self, and
// every function by its declaration text, with the differences between the
// two hosts kept as data.

#include "pascal/engine.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace dln::modscript {

enum class Host { Installer, Uninstaller };

enum class Availability { Both, InstallerOnly, UninstallerOnly };

struct TypeDeclaration {
    const char* name;
    const char* installer;   // declaration text in the installer
    const char* uninstaller; // and in the uninstaller
};

struct FunctionDeclaration {
    const char* name; // the key bindings are looked up by
    const char* text; // exactly as registered
    Availability availability;
};

struct VariableDeclaration {
    const char* name;
    const char* type;
};

// In registration order.
const std::vector<TypeDeclaration>& script_types();
const std::vector<VariableDeclaration>& script_variables();
const std::vector<FunctionDeclaration>& script_functions();
// The functions one host registers, in that host's order.
std::vector<FunctionDeclaration> functions_for(Host host);

// Bindings by function name (case as in the table); a function without a
// binding is declared only (compiles, raises when called).
using Bindings = std::map<std::string, pascal::HostFunction>;

// A library of script classes a program offers besides the table (the forms
// library): declared for every compilation, before Application and Self,
// whose objects it may bind. Each program adds its libraries once at start
// (kit_deploy, kit_revert, kit_script), so checks and runs see the same
// declarations.
using ScriptLibrary = std::function<void(pascal::Engine&)>;
void AddScriptLibrary(ScriptLibrary library);

// Registers the types, the libraries, the classes the variables need (when the engine does
// not have them yet), the variables and the functions of one host.
void register_declarations(pascal::Engine& engine, Host host, const Bindings& bindings);

} // namespace dln::modscript
