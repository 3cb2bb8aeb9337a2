#include "ui/operation_window.h"

#include "common/language.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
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
    CancelBtn = new QPushButton(this);
    CancelBtn->setGeometry(380, 28, 90, 24);
    CancelBtn->hide();
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
    WaitTimer = new QTimer(this);
    WaitTimer->setInterval(1000);
    // A whole second per tick: a coarse timer may fire up to 5% early.
    WaitTimer->setTimerType(Qt::PreciseTimer);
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

void OperationWindow::ShowCancelButton(bool shown) {
    // The bar makes room for the button while it is there.
    ProgressBar->setGeometry(10, 30, shown ? 360 : 460, 20);
    CancelBtn->setText(QString::fromStdString(GetLocalString("modoperation", 10)));
    CancelBtn->setVisible(shown);
}

void OperationWindow::keyPressEvent(QKeyEvent* event) {
    // Esc is Cancel while Cancel is offered; the button passes keys it does
    // not use on to its window.
    if (event->key() == Qt::Key_Escape && CancelBtn->isVisible()) {
        CancelBtn->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void OperationWindow::PumpEvents() {
    QApplication::processEvents();
}

} // namespace dln::ui
