/*
 * Implements the patch installer's window: logo, one status line and a progress bar at fixed pixel
 * positions, centred on the primary screen. It is the PatchView of its DeltaApplyFlow, and each
 * view call goes straight to one widget. FormCreate lets the flow set up the caption, logo and
 * status, then starts a one-second PrepareTimer. Each tick is handed to the flow, which returns
 * true once the run is over, and the application then quits.
 */
#include "patcher/delta_applyfrm.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

namespace dln::patcher {

Tdelta_applyfrm::Tdelta_applyfrm(std::string patch_folder)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      flow_(*this, std::move(patch_folder)) {
    setFixedSize(598, 254);
    LogoImg = new QLabel(this);
    LogoImg->setGeometry(0, 0, 598, 186);
    LogoImg->setAlignment(Qt::AlignCenter);
    ProgressLbl = new QLabel(this);
    ProgressLbl->setGeometry(9, 192, 580, 22);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setGeometry(9, 222, 580, 20);
    ProgressBar->setTextVisible(false);
    PrepareTimer = new QTimer(this);
    PrepareTimer->setInterval(1000);
    connect(PrepareTimer, &QTimer::timeout, this, [this] { PrepareTimerTimer(); });
    if (QScreen* screen = QApplication::primaryScreen()) {
        // Moves the window so its centre meets the centre of the screen.
        move(screen->geometry().center() - rect().center());
    }
}

bool Tdelta_applyfrm::FormCreate() {
    if (!flow_.FormCreate()) {
        return false;
    }
    // The timer starts only after a successful create, so no tick comes when the program ends
    // early.
    PrepareTimer->start();
    return true;
}

void Tdelta_applyfrm::PrepareTimerTimer() {
    // The question and the copies let events through: no tick may come meanwhile.
    PrepareTimer->stop();
    if (!flow_.PrepareTimerTimer()) {
        // While the flow returns false (ticks 1 to 4 of 5), the timer restarts for another second.
        PrepareTimer->start();
        return;
    }
    // quit makes app.exec in main return.
    QCoreApplication::quit();
}

void Tdelta_applyfrm::SetCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

bool Tdelta_applyfrm::LoadLogo(const std::string& file) {
    QPixmap logo;
    if (!logo.load(QString::fromStdString(file))) {
        return false;
    }
    LogoImg->setPixmap(logo);
    return true;
}

void Tdelta_applyfrm::SetStatus(const std::string& text) {
    // One line: a long destination path loses its middle, not its file name.
    const QString full = QString::fromStdString(text);
    ProgressLbl->setText(
        ProgressLbl->fontMetrics().elidedText(full, Qt::ElideMiddle, ProgressLbl->width()));
    ProgressLbl->setToolTip(full);
}

void Tdelta_applyfrm::SetProgressMaximum(int maximum) {
    // The range runs from 0 to maximum: 5 during preparation, then the number of files.
    ProgressBar->setRange(0, maximum);
}

void Tdelta_applyfrm::SetProgressPosition(int position) {
    ProgressBar->setValue(position);
}

void Tdelta_applyfrm::ProcessEvents() {
    QApplication::processEvents();
}

} // namespace dln::patcher
