#pragma once
// The installer's flow from request to recorded installation, as a plain
// class: the window (TKitDeployFrm) only shows what it is told and answers the
// confirmation, so every step is tested without a window.

#include "modscript/cancel_offer.h"
#include "modscript/journal.h"
#include "modscript/script_host.h"
#include "modscript/script_state.h"

#include <memory>
#include <string>

namespace dln::installer {

// The confirmation dialog's texts (TAskDlg).
struct AskTexts {
    std::string caption;
    std::string mod_name;
    std::string version;
    std::string author;
    std::string comments;
    std::string question;
    std::string install_button;
    std::string cancel_button;
};

// What the flow shows and asks.
class InstallView {
public:
    virtual ~InstallView() = default;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetProgressMaximum(int maximum) = 0;
    virtual void SetProgressPosition(int position) = 0;
    // The endless bar from the script run on.
    virtual void SetMarquee() = 0;
    virtual void ProcessEvents() = 0;
    // Offers Cancel (the button, Esc) while the script runs; a press calls
    // the flow's Cancel().
    virtual void ShowCancel(bool shown) = 0;
    // Shows the confirmation dialog; true when the user chose to install.
    virtual bool Confirm(const AskTexts& texts) = 0;
    // Asks the application to end after the current event.
    virtual void Terminate() = 0;
};

// The single-instance identifier of the installer: the operation lock that
// the uninstaller takes too.
inline constexpr const char* kInstanceId = modscript::kOperationLockId;

class KitDeployFlow : public modscript::ScriptHostUi {
public:
    explicit KitDeployFlow(InstallView& view) : view_(view) {}

    // FormCreate: reads and deletes the request. False when the program ends
    // at once (the window is never shown).
    bool FormCreate(const std::string& request_name);
    // One tick of WaitTimer; true when the timer is done (the install has run).
    // Errors nobody handles end here: an error box, then the program ends.
    bool WaitTimerTimer();

    void RunInstall();
    bool CompileAndExecute();
    // After the run: records a completed installation; undoes every change of
    // one that did not complete (stopped by the script, run-time error).
    void PSScriptAfterExecute(bool completed);
    // The player's Cancel while the script runs: the run stops, the
    // installation is undone, the program says so and ends.
    void Cancel();

    bool Terminated() const { return terminated_; }
    const modscript::ScriptRunState& State() const { return state_; }
    const std::string& PackageFileName() const { return package_; }
    // Told of every script function call (a trial's report).
    void SetCallObserver(modscript::CallObserver observer) { observer_ = std::move(observer); }

    void ProcessEvents() override { view_.ProcessEvents(); }
    void RequestTerminate() override { Terminate(); }

private:
    void Terminate();
    void ExtractPackage();
    // Refusals before the script runs: message, cache emptied, program ends.
    void Refuse(const std::string& text, int kind);
    // Undoes whatever the installation has changed so far (nothing when it
    // completed or changed nothing).
    void RollBack();

    InstallView& view_;
    modscript::ScriptRunState state_;
    std::unique_ptr<modscript::Journal> journal_;
    std::string package_;

    modscript::CallObserver observer_;
    modscript::CancelOffer cancel_{[this](bool shown) { view_.ShowCancel(shown); }};
    bool cancelled_ = false;
    int ticks_ = 0;
    bool terminated_ = false;
};

} // namespace dln::installer
