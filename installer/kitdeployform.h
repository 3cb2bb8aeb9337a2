#pragma once
// TKitDeployFrm: the installer's small window. It shows what the flow tells
// it; the flow does the work inside the WaitTimer event.

#include "installer/askdialog.h"
#include "installer/install_flow.h"
#include "ui/operation_window.h"

namespace dln::installer {

class TKitDeployFrm : public ui::OperationWindow, public InstallView {
public:
    explicit TKitDeployFrm(TAskDlg& ask);
    // False when the program ends without showing the window.
    bool FormCreate(const std::string& request_name) {
        return StartWhen(flow_.FormCreate(request_name));
    }

    void SetCaption(const std::string& text) override { ShowCaption(text); }
    void SetStatus(const std::string& text) override { ShowStatus(text); }
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void SetMarquee() override;
    void ProcessEvents() override { PumpEvents(); }
    void ShowCancel(bool shown) override { ShowCancelButton(shown); }
    bool Confirm(const AskTexts& texts) override { return ask_.Ask(texts); }
    void Terminate() override {}

private:
    bool Tick() override { return flow_.WaitTimerTimer(); }
    void CancelBtnClick() override { flow_.Cancel(); }

    TAskDlg& ask_;
    KitDeployFlow flow_;
};

} // namespace dln::installer
