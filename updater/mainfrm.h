#pragma once
// TMainFrm: the updater's small window. A status line; LoadTimer starts the
// check 2000 ms after the window is shown. The check runs on a worker thread
// so the window keeps painting; what it shows and asks comes back here.

#include "updater/update_flow.h"

#include <QWidget>

#include <atomic>
#include <thread>

class QLabel;
class QTimer;

namespace dln::updater {

class TMainFrm : public QWidget, public UpdateView {
public:
    explicit TMainFrm(std::string trusted_key);
    ~TMainFrm() override;

    void SetStatus(const std::string& text) override;
    int Ask(const std::string& text, int kind, int buttons) override;
    void Terminate() override;

    QLabel* StatusLbl;
    QTimer* LoadTimer;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void LoadTimerTimer();

    FreshFetchFlow flow_;
    std::thread worker_;
    std::atomic<bool> worker_done_{false};
    std::atomic<bool> closing_{false};
};

} // namespace dln::updater
