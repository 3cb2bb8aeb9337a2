#pragma once
// The small window of the installer and the uninstaller: a status line above
// a progress bar, centred, without a close button. The program's flow does
// its work inside the WaitTimer event, which ticks every second until the
// flow says the run is over; then the program ends. While the flow offers it,
// a Cancel button beside the bar (also Esc) reaches the flow.

#include <QWidget>

#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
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
    void ShowCancelButton(bool shown);
    // The Cancel button or Esc while the button is shown.
    virtual void CancelBtnClick() = 0;

    QLabel* ProgressLbl;
    QProgressBar* ProgressBar;
    QPushButton* CancelBtn;
    QTimer* WaitTimer;

    void keyPressEvent(QKeyEvent* event) override;

private:
    void WaitTimerTimer();
};

} // namespace dln::ui
