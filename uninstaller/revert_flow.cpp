#include "uninstaller/revert_flow.h"

#include "common/environment.h"
#include "common/format.h"
#include "common/language.h"
#include "common/message_box.h"
#include "common/records.h"
#include "common/requests.h"
#include "modscript/generated_files.h"
#include "modscript/mod_files.h"
#include "modscript/mod_id.h"
#include "modscript/removal_order.h"
#include "modscript/script_run.h"
#include "pascal/engine.h"

#include <exception>

namespace dln::uninstaller {

namespace {

const std::string kLineBreak = "\r\n";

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
        // The one place where errors of the core become a message box, once
        // whatever the removal had changed is put back.
        std::string text = e.what();
        try {
            RollBack();
        } catch (const std::exception& undo) {
            text += kLineBreak + kLineBreak + undo.what();
        }
        ShowMessageBox(text, mbError, mbOK);
        Terminate();
    }
    return true;
}

void KitRevertFlow::RollBack() {
    if (journal_) {
        journal_->RollBack();
    }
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
    journal_ = std::make_unique<modscript::Journal>(modscript::OperationKind::Removal,
                                                    config.ModID(), config.ModName());
    modscript::RemovalPlan plan = modscript::RemovalPlan::For(config.ModID());
    if (!plan.LaterModNames().empty()) {
        std::string names;
        for (const auto& later : plan.LaterModNames()) {
            names += (names.empty() ? "" : ", ") + later;
        }
        if (!state_.silent &&
            ShowMessageBox(Format(GetMessageString(88), {config.ModName(), names}), mbWarning,
                           mbYesNo) != idYes) {
            Terminate();
            return;
        }
        plan.HandOver(journal_.get());
    }
    state_.kept_files = plan.KeptFiles();
    view_.SetStatus(Format(GetMessageString(59), {config.ModName()}));
    const bool run = CompileAndExecute(modscript::ModFiles(config.ModID()).UninstallScript());
    // A removal that did not complete leaves the mod installed as it was.
    RollBack();
    if (!run) {
        Terminate();
    }
    if (cancelled_ && !state_.silent) {
        ShowMessageBox(Format(GetMessageString(111), {config.ModName()}), mbInformation, mbOK);
    }
}

void KitRevertFlow::Cancel() {
    if (cancel_.Cancel()) {
        cancelled_ = true;
    }
}

bool KitRevertFlow::CompileAndExecute(const std::string& script_path) {
    state_.ResetForRun();
    const std::string& name = state_.config.ModName();
    const std::string& id = state_.config.ModID();

    // Everything the generated lines will delete or put back, and the mod's
    // own files, are journaled in one go before the run.
    if (!journal_) {
        journal_ =
            std::make_unique<modscript::Journal>(modscript::OperationKind::Removal, id, name);
    }
    journal_->Plan(modscript::PathsNamedByUninstallFiles(id));
    journal_->Plan(modscript::GeneratedFilePaths(id));
    journal_->BeforeRemoveTree(modscript::ModFiles(id).BackupFolder());
    pascal::Engine engine;
    modscript::ScriptHost host(modscript::Host::Uninstaller, state_, *this, journal_.get());
    // The generated script includes its restore file from here.
    host.Register(engine, modscript::ModFiles::RestoreFolder());
    const modscript::CancelOffer::Scope offer = cancel_.Offer(host);
    return modscript::CompileAndRunScript(engine, script_path, modscript::ScriptSource::Generated,
                                          name, state_.aborted, [this](bool completed) {
                                              cancel_.Withdraw();
                                              PSScriptAfterExecute(completed);
                                          });
}

void KitRevertFlow::PSScriptAfterExecute(bool completed) {
    if (!completed) {
        // Stopped by the script or failed: the mod stays installed as it was.
        RollBack();
        return;
    }
    view_.SetStatus(GetMessageString(13));
    // Every file is back: from the commit on, an interrupted removal is
    // completed, not undone. By ModID, never by the file the request named: a
    // record copied elsewhere still removes the manager's own record.
    journal_->Commit();
    const bool folder_removed = modscript::DeleteRecordAndScripts(state_.config.ModID());
    journal_->Finish();

    const std::string& name = state_.config.ModName();
    if (folder_removed) {
        if (!state_.silent) {
            ShowMessageBox(Format(GetMessageString(12), {name}), mbInformation, mbOK);
        }
    } else if (!state_.silent &&
               ShowMessageBox(
                   Format(GetMessageString(12) + kLineBreak + GetMessageString(45), {name}),
                   mbInformation, mbYesNo) == idYes) {
        view_.OpenFolder(modscript::ModFiles(state_.config.ModID()).BackupFolder());
    }
    Terminate();
}

} // namespace dln::uninstaller
