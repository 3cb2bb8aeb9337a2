#include "ui/operation_window.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

namespace dln::ui {

OperationWindow::OperationWindow()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setFixedSize(480, 61);
    ProgressLbl = new QLabel(this);
    ProgressLbl->setGeometry(10, 6, 460, 18);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setGeometry(10, 30, 460, 20);
    ProgressBar->setTextVisible(false);
    WaitTimer = new QTimer(this);
    WaitTimer->setInterval(1000);
    connect(WaitTimer, &QTimer::timeout, this, [this] { WaitTimerTimer(); });
    if (QScreen* screen = QApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

bool OperationWindow::StartWhen(bool created) {
    if (created) {
        WaitTimer->start();
    }
    return created;
}

void OperationWindow::WaitTimerTimer() {
    // The run lets events through while it works: no tick may arrive inside it.
    WaitTimer->stop();
    if (!Tick()) {
        WaitTimer->start();
        return;
    }
    // Every way through the run ends the program; the window has no close button.
    QCoreApplication::quit();
}

void OperationWindow::ShowCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

void OperationWindow::ShowStatus(const std::string& text) {
    ProgressLbl->setText(QString::fromStdString(text));
}

void OperationWindow::PumpEvents() {
    QApplication::processEvents();
}

} // namespace dln::ui
