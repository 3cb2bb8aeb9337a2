#pragma once
// TKitRevertFrm: the uninstaller's small window with its endless bar. It
// shows what the flow tells it; the flow does the work inside the WaitTimer
// event.

#include "uninstaller/revert_flow.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QTimer;

namespace dln::uninstaller {

class TKitRevertFrm : public QWidget, public RevertView {
public:
    TKitRevertFrm();
    // False when the program ends without showing the window.
    bool FormCreate(const std::string& request_name);

    void SetCaption(const std::string& text) override;
    void SetStatus(const std::string& text) override;
    void ProcessEvents() override;
    void OpenFolder(const std::string& folder) override;
    void Terminate() override {}

private:
    void WaitTimerTimer();

    KitRevertFlow flow_;
    QLabel* ProgressLbl;
    QProgressBar* ProgressBar;
    QTimer* WaitTimer;
};

} // namespace dln::uninstaller
