// The script host table: what each host registers, in which order, and that
// every declaration text compiles.

#include "modscript/declarations.h"

#include <gtest/gtest.h>

namespace {

using namespace dln::modscript;

// Copies the name of each entry functions_for returns, in the order returned, so the tests below
// compare order and count as well as membership.
std::vector<std::string> names(Host host) {
    std::vector<std::string> out;
    for (const auto& f : functions_for(host)) {
        out.push_back(f.name);
    }
    return out;
}

// EXPECT_EQ on two vectors fails on any difference in order or length, so these lists pin the
// exact registration sequence for each host. Only the installer has SetDoBackup,
// AddUnInstallCodeBefore/After, SetAboutModInfo, SendToBackUp and CompilerVersion. Only the
// uninstaller has CheckMMVersion, placed between isModInstalled and ShellExec.
TEST(Declarations, EachHostRegistersItsFunctionsInItsOrder) {
    const std::vector<std::string> installer = {"SetDoBackup",
                                                "tCopyFileEx",
                                                "tCopyFile",
                                                "tDeleteFile",
                                                "tFileExists",
                                                "tCreateDir",
                                                "tRemoveDir",
                                                "BrakeInstallEx",
                                                "BrakeInstall",
                                                "GetExtrPath",
                                                "GetSkinsPath",
                                                "GetDLNUserDir",
                                                "GetDLNPath",
                                                "GetModManagerPath",
                                                "CheckDlnVersion",
                                                "GetLocalString",
                                                "MessageDlg",
                                                "ShowMessage",
                                                "isModInstalled",
                                                "AddUnInstallCodeBefore",
                                                "AddUnInstallCodeAfter",
                                                "SetAboutModInfo",
                                                "SendToBackUp",
                                                "ShellExec",
                                                "RegReadString",
                                                "RegReadInteger",
                                                "RegReadBoolean",
                                                "RegSectionExist",
                                                "isBigRaceInstalled",
                                                "CompilerVersion",
                                                "INI_ReadString",
                                                "INI_ReadInteger",
                                                "INI_ReadBool",
                                                "INI_WriteString",
                                                "INI_WriteInteger",
                                                "INI_WriteBool"};
    const std::vector<std::string> uninstaller = {
        "tCopyFileEx",        "tCopyFile",        "tDeleteFile",     "tFileExists",
        "tCreateDir",         "tRemoveDir",       "BrakeInstallEx",  "BrakeInstall",
        "GetExtrPath",        "GetSkinsPath",     "GetDLNUserDir",   "GetDLNPath",
        "GetModManagerPath",  "CheckDlnVersion",  "GetLocalString",  "MessageDlg",
        "ShowMessage",        "isModInstalled",   "CheckMMVersion",  "ShellExec",
        "RegReadString",      "RegReadInteger",   "RegReadBoolean",  "RegSectionExist",
        "isBigRaceInstalled", "INI_ReadString",   "INI_ReadInteger", "INI_ReadBool",
        "INI_WriteString",    "INI_WriteInteger", "INI_WriteBool"};
    EXPECT_EQ(names(Host::Installer), installer);
    EXPECT_EQ(names(Host::Uninstaller), uninstaller);
}

TEST(Declarations, RegisteredTextsCompileAndBindingsAreCalled) {
    for (Host host : {Host::Installer, Host::Uninstaller}) {
        // Each host gets a fresh engine and fresh capture vectors, so nothing recorded in the
        // installer pass carries into the uninstaller pass.
        dln::pascal::Engine engine;
        std::vector<std::uint64_t> flags;
        std::vector<std::int64_t> dialog;
        Bindings b;
        // The binding records the set in argument 2 as a mask, one bit per enum ordinal. Traced:
        // [pcfOverwrite, pcfDeleteAfterInstall] gives 1 + 2 = 3, [] gives 0, and [pcfOverwrite]
        // gives 1, which is the {3, 0, 1} expected below. The third value only appears because
        // Application compares equal to nil in both hosts.
        b["tCopyFileEx"] = [&](dln::pascal::Call& c) {
            flags.push_back(c.set(2));
            c.result_boolean(true);
        };
        // Captures the ordinals of the dialog type and the buttons, arguments 2 and 3. The
        // expected {3, 5} means mmtConfirmation has ordinal 3 and mmb_YESNOCANCEL has ordinal 5 in
        // both hosts. Returning 6 makes the script's r = mmr_YES test true, so the second
        // tCopyFileEx call runs.
        b["MessageDlg"] = [&](dln::pascal::Call& c) {
            dialog = {c.integer(2), c.integer(3)};
            c.result_integer(6); // mmr_YES
        };
        // The declarations must be registered before compile, since the script names their types,
        // constants and functions.
        register_declarations(engine, host, b);
        auto r = engine.compile(
            "main.is", "var r: TMMsgDlgResult;\n"
                       "begin\n"
                       "  tCopyFileEx('a', 'b', [pcfOverwrite, pcfDeleteAfterInstall]);\n"
                       "  r := MessageDlg('t', 'c', mmtConfirmation, mmb_YESNOCANCEL);\n"
                       "  if r = mmr_YES then tCopyFileEx('a', 'b', []);\n"
                       "  if Application = nil then tCopyFileEx('a', 'b', [pcfOverwrite]);\n"
                       "end.");
        // ASSERT rather than EXPECT ends this pass on a compile failure, so run is never tried on
        // text that did not compile; the first message says why.
        ASSERT_TRUE(r.ok) << r.messages[0].text;
        auto run = engine.run();
        EXPECT_EQ(run.status, dln::pascal::RunStatus::Succeeded) << run.message;
        EXPECT_EQ(flags, (std::vector<std::uint64_t>{3, 0, 1}));
        EXPECT_EQ(dialog, (std::vector<std::int64_t>{3, 5}));
    }
}

// Each case states whether the statement compiles under the installer and under the uninstaller.
// Besides whole functions, single enum values differ between hosts: pcfDontBackUp exists only for
// the installer, while pcfDeleteAfterInstall exists for both.
TEST(Declarations, InstallerOnlyNamesDoNotCompileInTheUninstaller) {
    struct Case {
        const char* statement;
        bool installer, uninstaller;
    } cases[] = {
        {"SetDoBackup(True);", true, false},
        {"AddUnInstallCodeBefore('x');", true, false},
        {"if CompilerVersion = 17 then ;", true, false},
        {"if CheckMMVersion(1, 2) then ;", false, true},
        {"tCopyFileEx('a', 'b', [pcfDontBackUp]);", true, false},
        {"tCopyFileEx('a', 'b', [pcfDeleteAfterInstall]);", true, true},
    };
    for (const auto& c : cases) {
        for (Host host : {Host::Installer, Host::Uninstaller}) {
            dln::pascal::Engine engine;
            // Empty Bindings suffice here because only compilation is checked and nothing is run.
            register_declarations(engine, host, {});
            // Wraps the statement in a main block so each case is a complete program.
            bool ok = engine.compile("s", std::string("begin ") + c.statement + " end.").ok;
            EXPECT_EQ(ok, host == Host::Installer ? c.installer : c.uninstaller) << c.statement;
        }
    }
}

} // namespace
