#pragma once
// TKitDeployFrm: the installer's small window. It shows what the flow tells
// it; the flow does the work inside the WaitTimer event.

#include "installer/askdialog.h"
#include "installer/install_flow.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace dln::installer {

class TKitDeployFrm : public QWidget, public InstallView {
public:
    explicit TKitDeployFrm(TAskDlg& ask);
    // False when the program ends without showing the window.
    bool FormCreate(const std::string& request_name);

    void SetCaption(const std::string& text) override;
    void SetStatus(const std::string& text) override;
    void SetProgressMaximum(int maximum) override;
    void SetProgressPosition(int position) override;
    void SetMarquee() override;
    void ProcessEvents() override;
    bool Confirm(const AskTexts& texts) override;
    void Terminate() override {}

private:
    void WaitTimerTimer();

    TAskDlg& ask_;
    KitDeployFlow flow_;
    QLabel* ProgressLbl;
    QProgressBar* ProgressBar;
    QTimer* WaitTimer;
};

} // namespace dln::installer
