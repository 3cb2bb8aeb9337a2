/*
 * The updater window's side of the check. It builds the status label and the 2000 ms LoadTimer,
 * starts the timer when shown, and on the tick the flow reports as due runs
 * FreshFetchFlow::CheckForUpdates on a worker thread. The flow calls SetStatus, Ask and Terminate
 * from that worker, and each one hands its work to the window's thread.
 */
#include "updater/mainfrm.h"

#include "common/message_box.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QThread>
#include <QTimer>

namespace dln::updater {

TMainFrm::TMainFrm(std::string trusted_key)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      flow_(*this, std::move(trusted_key)) {
    // Two lines: the status and, while a file comes in, the bytes received.
    setFixedSize(320, 44);
    StatusLbl = new QLabel(this);
    StatusLbl->setGeometry(4, 0, 312, 44);
    StatusLbl->setAlignment(Qt::AlignCenter);
    StatusLbl->setWordWrap(true);
    LoadTimer = new QTimer(this);
    LoadTimer->setInterval(2000);
    connect(LoadTimer, &QTimer::timeout, this, [this] { LoadTimerTimer(); });
    if (QScreen* screen = QApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

TMainFrm::~TMainFrm() {
    // Closed while the check runs: it stops at its next step, and a question
    // it is about to ask is answered Cancel without being shown.
    closing_ = true;
    // Events keep being processed while waiting because a worker blocked in Ask's
    // BlockingQueuedConnection needs this thread to run the queued box; without that the wait
    // would never end.
    flow_.Cancel();
    while (worker_.joinable() && !worker_done_) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    if (worker_.joinable()) {
        worker_.join();
    }
}

void TMainFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void TMainFrm::FormShow() {
    flow_.FormShow();
    setWindowTitle(QString::fromStdString(ApplicationTitle()));
    LoadTimer->start();
}

void TMainFrm::LoadTimerTimer() {
    if (!flow_.LoadTimerTimer()) {
        return;
    }
    LoadTimer->stop();
    // worker_done_ is set only after CheckForUpdates returns, so the destructor's join cannot
    // block.
    worker_ = std::thread([this] {
        flow_.CheckForUpdates();
        worker_done_ = true;
    });
}

void TMainFrm::SetStatus(const std::string& text) {
    QMetaObject::invokeMethod(
        this, [this, line = QString::fromStdString(text)] { StatusLbl->setText(line); });
}

int TMainFrm::Ask(const std::string& text, int kind, int buttons) {
    int answer = idCancel;
    auto ask = [&] {
        if (!closing_) {
            answer = ShowMessageBox(text, kind, buttons);
        }
    };
    // From the worker, the box runs on the window's thread while the worker waits for the answer;
    // once closing_ is set no box is shown and the answer stays idCancel.
    if (QThread::currentThread() == thread()) {
        ask();
    } else {
        QMetaObject::invokeMethod(this, ask, Qt::BlockingQueuedConnection);
    }
    return answer;
}

void TMainFrm::Terminate() {
    // Queued, so quit runs from the event loop and not from the worker that calls Terminate.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace dln::updater
