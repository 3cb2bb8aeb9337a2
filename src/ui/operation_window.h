#pragma once
// The small window of the installer and the uninstaller: a status line above
// a progress bar, centred, without a close button. The program's flow does
// its work inside the WaitTimer event, which ticks every second until the
// flow says the run is over; then the program ends.

#include <QWidget>

#include <string>

class QLabel;
class QProgressBar;
class QTimer;

namespace dln::ui {

class OperationWindow : public QWidget {
public:
    OperationWindow();

protected:
    // One WaitTimer tick of the flow; true when the run is over.
    virtual bool Tick() = 0;
    // Starts the ticks when the flow's FormCreate succeeded; answers created.
    bool StartWhen(bool created);
    void ShowCaption(const std::string& text);
    void ShowStatus(const std::string& text);
    void PumpEvents();

    QLabel* ProgressLbl;
    QProgressBar* ProgressBar;
    QTimer* WaitTimer;

private:
    void WaitTimerTimer();
};

} // namespace dln::ui
