#include "uninstaller/revert_flow.h"

#include "common/environment.h"
#include "common/format.h"
#include "common/language.h"
#include "common/message_box.h"
#include "common/records.h"
#include "common/requests.h"
#include "modscript/mod_files.h"
#include "modscript/mod_id.h"
#include "modscript/removal_order.h"
#include "modscript/script_run.h"
#include "pascal/engine.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <exception>
#include <filesystem>
#include <system_error>

namespace dln::uninstaller {

namespace fs = std::filesystem;

namespace {

const std::string kLineBreak = "\r\n";

// Deletes a file of the mod's; what is not there (or is a folder) stays
// unreported, as the removal goes on regardless.
void DeleteModFile(const std::string& path) {
    std::error_code ec;
    if (!fs::is_directory(path, ec)) {
        fs::remove(path, ec);
    }
}

// True when folder holds no entry, also when it does not exist at all.
bool FolderIsEmpty(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return !fs::exists(folder, ec);
    }
    return fs::directory_iterator(folder, ec) == fs::directory_iterator() && !ec;
}

} // namespace

void KitRevertFlow::Terminate() {
    terminated_ = true;
    view_.Terminate();
}

bool KitRevertFlow::FormCreate(const std::string& request_name) {
    try {
        SetApplicationTitle(GetLocalString("modoperation", 1));
        auto request = ReadOperationRequest(Operation::Uninstall, request_name);
        if (!request) {
            Terminate();
            return false;
        }
        state_.silent = request->silent;
        // Only the package config counts; a short record reads as zeros past its end.
        state_.config = ReadInstalledModRecord(request->file).Config();
        const TPackageConfig& config = state_.config;
        view_.SetCaption(Format(GetLocalString("modoperation", 4), {config.ModName()}));
        view_.SetStatus(GetLocalString("modoperation", 0));
        state_.aborted = false;
        ticks_ = 0;
        if (!config.Uninstallable()) {
            if (!state_.silent) {
                ShowMessageBox(GetMessageString(48), mbInformation, mbOK);
            }
            Terminate();
            return false;
        }
        // Every path of the removal is built from the ModID: a record (perhaps
        // opened from elsewhere) whose ModID would reach outside the manager's
        // folders names no mod this manager installed.
        if (!modscript::UsableModID(config.ModID())) {
            ShowMessageBox(GetMessageString(58), mbInformation, mbOK);
            Terminate();
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mbError, mbOK);
        Terminate();
        return false;
    }
}

bool KitRevertFlow::WaitTimerTimer() {
    ++ticks_;
    if (ticks_ < 2) {
        return false;
    }
    try {
        RunUninstall();
    } catch (const std::exception& e) {
        // The one place where errors of the core become a message box.
        ShowMessageBox(e.what(), mbError, mbOK);
        Terminate();
    }
    return true;
}

void KitRevertFlow::RunUninstall() {
    const TPackageConfig& config = state_.config;
    if (!state_.silent &&
        ShowMessageBox(Format(GetMessageString(10), {config.ModName(), config.VersionMajor(),
                                                     config.VersionMinor(), config.Author()}),
                       mbQuestion, mbYesNo) != idYes) {
        Terminate();
        return;
    }
    // Mods installed later that changed the same files keep them; this mod's
    // backups of them pass to those mods, so no game file is lost whatever
    // the order of removal.
    modscript::RemovalPlan plan = modscript::RemovalPlan::For(config.ModID());
    if (!plan.LaterModNames().empty()) {
        std::string names;
        for (const auto& later : plan.LaterModNames()) {
            names += (names.empty() ? "" : ", ") + later;
        }
        if (!state_.silent &&
            ShowMessageBox(Format(GetMessageString(82), {config.ModName(), names}), mbWarning,
                           mbYesNo) != idYes) {
            Terminate();
            return;
        }
        plan.HandOver();
    }
    state_.kept_files = plan.KeptFiles();
    view_.SetStatus(Format(GetMessageString(59), {config.ModName()}));
    if (!CompileAndExecute(modscript::ModFiles(config.ModID()).UninstallScript())) {
        Terminate();
    }
}

bool KitRevertFlow::CompileAndExecute(const std::string& script_path) {
    state_.ResetForRun();
    const std::string& name = state_.config.ModName();

    pascal::Engine engine;
    modscript::ScriptHost host(modscript::Host::Uninstaller, state_, *this);
    // The generated script includes its restore file from here.
    host.Register(engine, modscript::ModFiles::RestoreFolder());
    return modscript::CompileAndRunScript(engine, script_path, name, state_.aborted,
                                          [this] { PSScriptAfterExecute(); });
}

void KitRevertFlow::PSScriptAfterExecute() {
    if (state_.aborted) {
        // Stopped by the script: the mod stays installed with what it has done so far.
        return;
    }
    view_.SetStatus(GetMessageString(13));
    const modscript::ModFiles files(state_.config.ModID());
    // By ModID, never by the file the request named: a record copied elsewhere
    // still removes the manager's own record.
    DeleteModFile(files.Record());
    DeleteModFile(files.RestoreFile());
    DeleteModFile(files.UninstallScript());

    const std::string folder = files.BackupFolder();
    const std::string& name = state_.config.ModName();
    if (FolderIsEmpty(folder)) {
        std::error_code ec;
        if (fs::is_directory(folder, ec)) {
            fs::remove(folder, ec);
        }
        if (!state_.silent) {
            ShowMessageBox(Format(GetMessageString(12), {name}), mbInformation, mbOK);
        }
    } else if (!state_.silent &&
               ShowMessageBox(
                   Format(GetMessageString(12) + kLineBreak + GetMessageString(45), {name}),
                   mbInformation, mbYesNo) == idYes) {
        view_.OpenFolder(folder);
    }
    Terminate();
}

} // namespace dln::uninstaller
