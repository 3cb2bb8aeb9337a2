#include "installer/kitdeployform.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

namespace dln::installer {

TKitDeployFrm::TKitDeployFrm(TAskDlg& ask)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), ask_(ask),
      flow_(*this) {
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

bool TKitDeployFrm::FormCreate(const std::string& request_name) {
    if (!flow_.FormCreate(request_name)) {
        return false;
    }
    WaitTimer->start();
    return true;
}

void TKitDeployFrm::WaitTimerTimer() {
    // The run lets events through while it works: no tick may arrive inside it.
    WaitTimer->stop();
    if (!flow_.WaitTimerTimer()) {
        WaitTimer->start();
        return;
    }
    // Every way through the run ends the program; the window has no close button.
    QCoreApplication::quit();
}

void TKitDeployFrm::SetCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

void TKitDeployFrm::SetStatus(const std::string& text) {
    ProgressLbl->setText(QString::fromStdString(text));
}

void TKitDeployFrm::SetProgressMaximum(int maximum) {
    ProgressBar->setRange(0, maximum);
}

void TKitDeployFrm::SetProgressPosition(int position) {
    ProgressBar->setValue(position);
}

void TKitDeployFrm::SetMarquee() {
    ProgressBar->setRange(0, 0);
}

void TKitDeployFrm::ProcessEvents() {
    QApplication::processEvents();
}

bool TKitDeployFrm::Confirm(const AskTexts& texts) {
    return ask_.Ask(texts);
}

} // namespace dln::installer
