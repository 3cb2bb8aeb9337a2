/*
 * Runs the splash window. The constructor builds a frameless window that stays on top, centred on
 * the primary screen. formcreate loads the logo and version text and starts the timer, and
 * waittimertimer hands over on the second tick. Without a call to formcreate the timer never
 * starts, so there is no hand-over.
 */
#include "manager/logo_form.h"

#include "common/builds.h"
#include "common/environment.h"
#include "common/language.h"
#include "common/settings.h"
#include "format/format.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <filesystem>
#include <system_error>

namespace dln::manager {

TLogoFrm::TLogoFrm()
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setFixedSize(598, 186);
    logoImg = new QLabel(this);
    logoImg->setGeometry(0, 0, 598, 186);
    logoImg->setScaledContents(true);
    VersionLbl = new QLabel(this);
    VersionLbl->move(8, 160);
    QFont f = VersionLbl->font();
    f.setBold(true);
    f.setItalic(true);
    VersionLbl->setFont(f);
    QPalette p = VersionLbl->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    VersionLbl->setPalette(p);
    WaitTimer = new QTimer(this);
    connect(WaitTimer, &QTimer::timeout, this, [this] { waittimertimer(); });
    if (QScreen* screen = QApplication::primaryScreen()) {
        move(screen->geometry().center() - rect().center());
    }
}

void TLogoFrm::formcreate() {
    // A logo that cannot be loaded leaves the splash without a picture.
    logoImg->setPixmap(
        QPixmap(QString::fromStdString(GetDLN_SMPath() + "images/logos/mm_logo.png"), "PNG"));
    std::string version = GetFileVersionString(ProgramPath(kManagerProgram));
    std::string text;
    try {
        // If the translated text does not fit its version argument, it is shown as it stands
        // instead of stopping the start.
        text = Format(GetLocalString("aboutfrm", 1), {version});
    } catch (const FormatError&) {
        text = GetLocalString("aboutfrm", 1);
    }
    VersionLbl->setText(QString::fromStdString(text));
    VersionLbl->adjustSize();
    ticks_ = 0;
    WaitTimer->setInterval(settings::LoadTimeWait());
    WaitTimer->start();
}

void TLogoFrm::waittimertimer() {
    ++ticks_;
    // Example: an interval of 500 from LoadTimeWait puts the hand-over about 1000 ms after
    // formcreate. The timer stops there, so ticks_ stays at 2.
    if (ticks_ != 2) {
        return;
    }
    WaitTimer->stop();
    std::error_code ignored;
    // The error is collected and dropped, so a cache folder that cannot be made never stops the
    // start.
    std::filesystem::create_directories(CachePath(), ignored);
    if (ApplyLanguage) {
        ApplyLanguage();
    }
    hide();
    // The splash is hidden before the main window appears, because it stays on top and would cover
    // it.
    if (ShowMainWindow) {
        ShowMainWindow();
    }
}

} // namespace dln::manager
