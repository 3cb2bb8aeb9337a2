#include "uninstaller/kitrevertform.h"

#include "platform/process.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

namespace dln::uninstaller {

TKitRevertFrm::TKitRevertFrm()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), flow_(*this) {
    setFixedSize(480, 61);
    ProgressLbl = new QLabel(this);
    ProgressLbl->setGeometry(10, 6, 460, 18);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setGeometry(10, 30, 460, 20);
    ProgressBar->setTextVisible(false);
    // Endless from the start: the uninstaller never knows how far it is.
    ProgressBar->setRange(0, 0);
    WaitTimer = new QTimer(this);
    WaitTimer->setInterval(1000);
    connect(WaitTimer, &QTimer::timeout, this, [this] { WaitTimerTimer(); });
    if (QScreen* screen = QApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

bool TKitRevertFrm::FormCreate(const std::string& request_name) {
    if (!flow_.FormCreate(request_name)) {
        return false;
    }
    WaitTimer->start();
    return true;
}

void TKitRevertFrm::WaitTimerTimer() {
    // The run lets events through while it works: no tick may arrive inside it.
    WaitTimer->stop();
    if (!flow_.WaitTimerTimer()) {
        WaitTimer->start();
        return;
    }
    // Every way through the run ends the program; the window has no close button.
    QCoreApplication::quit();
}

void TKitRevertFrm::SetCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

void TKitRevertFrm::SetStatus(const std::string& text) {
    ProgressLbl->setText(QString::fromStdString(text));
}

void TKitRevertFrm::ProcessEvents() {
    QApplication::processEvents();
}

void TKitRevertFrm::OpenFolder(const std::string& folder) {
    // Nothing to report when no opener is there: the folder stays as it is.
    (void)platform::shell_open(folder);
}

} // namespace dln::uninstaller
