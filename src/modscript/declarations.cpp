/*
 * Builds the fixed registration tables for the mod scripts, filters the function table by host,
 * and feeds everything to a pascal::Engine. Each table is a function-local static, built on first
 * use and returned by reference, so every caller sees the same entries in the same order.
 * register_declarations adds items in a fixed order: types, then libraries added earlier through
 * AddScriptLibrary, then fallback classes, then the two variables, then the host's functions with
 * their bindings. A library added after a registration only shows up in later registrations.
 */
#include "modscript/declarations.h"

namespace dln::modscript {

const std::vector<TypeDeclaration>& script_types() {
    // Each entry is name, installer text, uninstaller text. Only PCopyFlags differs between the
    // two hosts: the uninstaller's enumeration lists just pcfOverwrite and pcfDeleteAfterInstall.
    static const std::vector<TypeDeclaration> types = {
        {"PCopyFlags", "(pcfOverwrite, pcfDeleteAfterInstall, pcfDontBackUp, pcfDontRegister)",
         "(pcfOverwrite, pcfDeleteAfterInstall)"},
        {"TCopyFlags", "set of PCopyFlags", "set of PCopyFlags"},
        {"TMMsgDlgType", "(mmtWarning, mmtError, mmtInformation, mmtConfirmation, mmtNone)",
         "(mmtWarning, mmtError, mmtInformation, mmtConfirmation, mmtNone)"},
        {"TMMsgDlgBtns",
         "(mmb_OK, mmb_ABORTRETRYIGNORE, mmb_OKCANCEL, mmb_RETRYCANCEL, mmb_YESNO, "
         "mmb_YESNOCANCEL)",
         "(mmb_OK, mmb_ABORTRETRYIGNORE, mmb_OKCANCEL, mmb_RETRYCANCEL, mmb_YESNO, "
         "mmb_YESNOCANCEL)"},
        {"TMMsgDlgResult",
         "(mmr_ABORT, mmr_CANCEL, mmr_IGNORE, mmr_NO, mmr_OK, mmr_RETRY, mmr_YES)",
         "(mmr_ABORT, mmr_CANCEL, mmr_IGNORE, mmr_NO, mmr_OK, mmr_RETRY, mmr_YES)"},
    };
    return types;
}

const std::vector<VariableDeclaration>& script_variables() {
    // The types named here, TApplication and TForm, are created as plain TObject classes by
    // register_declarations when no library has declared them.
    static const std::vector<VariableDeclaration> vars = {
        {"Application", "TApplication"},
        {"Self", "TForm"},
    };
    return vars;
}

// Of the 37 entries, six are InstallerOnly and one (CheckMMVersion) is UninstallerOnly. So
// functions_for gives the installer 36 and the uninstaller 31.
const std::vector<FunctionDeclaration>& script_functions() {
    using A = Availability;
    // The installer's order; CheckMMVersion sits where the uninstaller registers it.
    static const std::vector<FunctionDeclaration> fns = {
        {"SetDoBackup", "procedure SetDoBackup (const AValue: boolean);", A::InstallerOnly},
        {"tCopyFileEx",
         "function tCopyFileEx (const FromFile, ToFile: string; const Flags: TCopyFlags): boolean;",
         A::Both},
        {"tCopyFile", "function tCopyFile (const FromFile, ToFile: string): boolean;", A::Both},
        {"tDeleteFile", "function tDeleteFile (const FileName: string): boolean;", A::Both},
        {"tFileExists", "function tFileExists (const FileName: string): boolean;", A::Both},
        {"tCreateDir", "function tCreateDir (const DirName: string): boolean;", A::Both},
        {"tRemoveDir",
         "function tRemoveDir (const DirName: string; const FailIfNotEmpty: boolean): boolean;",
         A::Both},
        {"BrakeInstallEx", "procedure BrakeInstallEx (const AMessage: string);", A::Both},
        {"BrakeInstall", "procedure BrakeInstall;", A::Both},
        {"GetExtrPath", "function GetExtrPath: string;", A::Both},
        {"GetSkinsPath", "function GetSkinsPath: string;", A::Both},
        {"GetDLNUserDir", "function GetDLNUserDir: string;", A::Both},
        {"GetDLNPath", "function GetDLNPath: string;", A::Both},
        {"GetModManagerPath", "function GetModManagerPath: string;", A::Both},
        {"CheckDlnVersion",
         "function CheckDlnVersion (const AMinBuild, AMaxBuild: integer): boolean;", A::Both},
        {"GetLocalString",
         "function GetLocalString (const ASection: string; const AMessageID: integer): string;",
         A::Both},
        {"MessageDlg",
         "function MessageDlg (const AText, ACaption: string; const ADlgType: TMMsgDlgType; const "
         "ADlgBtn: TMMsgDlgBtns): TMMsgDlgResult;",
         A::Both},
        {"ShowMessage", "procedure ShowMessage (const AMessage: string);", A::Both},
        {"isModInstalled", "function isModInstalled (const AModID: string): boolean;", A::Both},
        {"CheckMMVersion",
         "function CheckMMVersion (const AMinBuild, AMaxBuild: integer): boolean;",
         A::UninstallerOnly},
        {"AddUnInstallCodeBefore", "procedure AddUnInstallCodeBefore (const ACodeStr: string);",
         A::InstallerOnly},
        {"AddUnInstallCodeAfter", "procedure AddUnInstallCodeAfter (const ACodeStr: string);",
         A::InstallerOnly},
        {"SetAboutModInfo",
         "procedure SetAboutModInfo (const AModSupportURL, AModUpdateURL, AModLicenseFile, "
         "AModReadmeFile: string);",
         A::InstallerOnly},
        {"SendToBackUp", "procedure SendToBackUp (const AFileName: string);", A::InstallerOnly},
        {"ShellExec",
         "function ShellExec(const FileName, Params: string; const WinState: Word): boolean;",
         A::Both},
        {"RegReadString",
         "function RegReadString (const ARootIndex: integer; const ASection, AIdent, "
         "ADefaultValue: string): string;",
         A::Both},
        {"RegReadInteger",
         "function RegReadInteger (const ARootIndex: integer; const ASection, AIdent: string; "
         "const ADefaultValue: integer): integer;",
         A::Both},
        {"RegReadBoolean",
         "function RegReadBoolean (const ARootIndex: integer; const ASection, AIdent: string; "
         "const ADefaultValue: boolean): boolean;",
         A::Both},
        {"RegSectionExist",
         "function RegSectionExist (const ARootIndex: integer; const ASection: string): boolean;",
         A::Both},
        {"isBigRaceInstalled", "function isBigRaceInstalled: boolean;", A::Both},
        {"CompilerVersion", "function CompilerVersion: byte;", A::InstallerOnly},
        {"INI_ReadString",
         "function INI_ReadString (const ASection, AIdent, ADefault, AINIFileName: string): "
         "string;",
         A::Both},
        {"INI_ReadInteger",
         "function INI_ReadInteger (const ASection, AIdent: string; const ADefault: integer; const "
         "AINIFileName: string): integer;",
         A::Both},
        {"INI_ReadBool",
         "function INI_ReadBool (const ASection, AIdent: string; const ADefault: boolean; const "
         "AINIFileName: string): boolean;",
         A::Both},
        {"INI_WriteString",
         "procedure INI_WriteString (const ASection, AIdent, AValue, AINIFileName: string);",
         A::Both},
        {"INI_WriteInteger",
         "procedure INI_WriteInteger (const ASection, AIdent: string; const AValue: integer; const "
         "AINIFileName: string);",
         A::Both},
        {"INI_WriteBool",
         "procedure INI_WriteBool (const ASection, AIdent: string; const AValue: boolean; const "
         "AINIFileName: string);",
         A::Both},
    };
    return fns;
}

// Returns copies in table order, so a host's order is the table order minus the other host's
// entries. For the uninstaller this means CheckMMVersion stays between isModInstalled and
// ShellExec.
std::vector<FunctionDeclaration> functions_for(Host host) {
    std::vector<FunctionDeclaration> out;
    for (const auto& f : script_functions()) {
        bool wanted =
            f.availability == Availability::Both ||
            (host == Host::Installer && f.availability == Availability::InstallerOnly) ||
            (host == Host::Uninstaller && f.availability == Availability::UninstallerOnly);
        if (wanted) {
            out.push_back(f);
        }
    }
    return out;
}

namespace {
// Constructed on first call, so the list exists whenever AddScriptLibrary is first called.
std::vector<ScriptLibrary>& libraries() {
    static std::vector<ScriptLibrary> list;
    return list;
}
} // namespace

// There is no check for duplicates: a library added twice runs twice in each registration.
void AddScriptLibrary(ScriptLibrary library) {
    libraries().push_back(std::move(library));
}

// Types come first because function texts such as tCopyFileEx's and MessageDlg's name TCopyFlags
// and the TMMsgDlg types. Libraries run before the class checks so a library's own TApplication or
// TForm is kept rather than replaced.
void register_declarations(pascal::Engine& engine, Host host, const Bindings& bindings) {
    for (const auto& t : script_types()) {
        // The host picks which declaration text is used, for example the shorter PCopyFlags list
        // for Host::Uninstaller.
        engine.add_type(t.name, host == Host::Installer ? t.installer : t.uninstaller);
    }
    // Libraries run in the order they were added.
    for (const auto& library : libraries()) {
        library(engine);
    }
    // Without the forms library the variables are plain objects.
    if (!engine.has_class("TApplication")) {
        engine.add_class("TApplication", "TObject");
    }
    if (!engine.has_class("TForm")) {
        engine.add_class("TForm", "TObject");
    }
    for (const auto& v : script_variables()) {
        engine.add_variable(v.name, v.type);
    }
    // The lookup uses the exact name, case-sensitive, because std::map compares std::string by
    // default. An unbound name gets nullptr, so passing an empty Bindings (as CheckUninstallScript
    // does) declares every function without an implementation.
    for (const auto& f : functions_for(host)) {
        auto it = bindings.find(f.name);
        engine.add_function(f.text, it == bindings.end() ? nullptr : it->second);
    }
}

} // namespace dln::modscript
