#pragma once
// TKitRevertFrm: the uninstaller's small window with its endless bar. It
// shows what the flow tells it; the flow does the work inside the WaitTimer
// event.

#include "ui/operation_window.h"
#include "uninstaller/revert_flow.h"

namespace dln::uninstaller {

class TKitRevertFrm : public ui::OperationWindow, public RevertView {
public:
    TKitRevertFrm();
    // False when the program ends without showing the window.
    bool FormCreate(const std::string& request_name) {
        return StartWhen(flow_.FormCreate(request_name));
    }

    void SetCaption(const std::string& text) override { ShowCaption(text); }
    void SetStatus(const std::string& text) override { ShowStatus(text); }
    void ProcessEvents() override { PumpEvents(); }
    void ShowCancel(bool shown) override { ShowCancelButton(shown); }
    void OpenFolder(const std::string& folder) override;
    void Terminate() override {}

private:
    bool Tick() override { return flow_.WaitTimerTimer(); }
    void CancelBtnClick() override { flow_.Cancel(); }

    KitRevertFlow flow_;
};

} // namespace dln::uninstaller
