#pragma once
// The uninstaller's flow from request to removed mod, as a plain class: the
// window (TKitRevertFrm) only shows what it is told and opens a folder when
// asked, so every step is tested without a window.

#include "modscript/cancel_offer.h"
#include "modscript/journal.h"
#include "modscript/script_host.h"
#include "modscript/script_state.h"

#include <memory>
#include <string>

namespace dln::uninstaller {

// What the flow shows and asks of the window.
class RevertView {
public:
    virtual ~RevertView() = default;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void ProcessEvents() = 0;
    // Offers Cancel (the button, Esc) while the script runs; a press calls
    // the flow's Cancel().
    virtual void ShowCancel(bool shown) = 0;
    // Shows a folder to the user (shell "open").
    virtual void OpenFolder(const std::string& folder) = 0;
    // Asks the application to end after the current event.
    virtual void Terminate() = 0;
};

class KitRevertFlow : public modscript::ScriptHostUi {
public:
    explicit KitRevertFlow(RevertView& view) : view_(view) {}

    // FormCreate: reads and deletes the request, reads the record. False when
    // the program ends at once (the window is never shown).
    bool FormCreate(const std::string& request_name);
    // One tick of WaitTimer; true when the timer is done (the removal has run
    // or was refused). Errors nobody handles end here: an error box, then the
    // program ends.
    bool WaitTimerTimer();

    void RunUninstall();
    // Compiles and runs the uninstall script; false when it could not be
    // compiled or failed at run time (both reported).
    bool CompileAndExecute(const std::string& script_path);
    // After the run: deletes the mod's records when the removal completed;
    // otherwise (stopped by the script, run-time error) puts back everything
    // the script changed, so the mod stays installed as it was.
    void PSScriptAfterExecute(bool completed);
    // The player's Cancel while the script runs: the run stops, everything is
    // put back, the program says so and ends.
    void Cancel();

    bool Terminated() const { return terminated_; }
    const modscript::ScriptRunState& State() const { return state_; }

    void ProcessEvents() override { view_.ProcessEvents(); }
    void RequestTerminate() override { Terminate(); }

private:
    void Terminate();
    void RollBack();

    RevertView& view_;
    modscript::ScriptRunState state_;
    std::unique_ptr<modscript::Journal> journal_;

    modscript::CancelOffer cancel_{[this](bool shown) { view_.ShowCancel(shown); }};
    bool cancelled_ = false;
    int ticks_ = 0;
    bool terminated_ = false;
};

} // namespace dln::uninstaller
