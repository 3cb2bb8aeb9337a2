/*
 * Saves the windows as PNG files when DLN_HUB_SNAPSHOTS names a folder. A zero-delay timer
 * pictures the splash once the event loop runs. The splash's ShowMainWindow callback is wrapped so
 * that it then pictures the main window and the mod dialog, and exits.
 */
#include "manager/snapshots.h"

#include "manager/aboutmod_box.h"
#include "manager/logo_form.h"
#include "manager/mm_mainform.h"
#include "manager/windows.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdlib>
#include <iostream>

namespace dln::manager {

namespace {

void Save(QWidget& widget, const QString& file) {
    // Pending paint events are handled first so the grab shows the finished window.
    QApplication::processEvents();
    if (widget.grab().save(file, "PNG")) {
        std::cout << "saved " << file.toStdString() << std::endl;
    } else {
        std::cerr << "cannot save " << file.toStdString() << std::endl;
    }
}

} // namespace

void SnapshotsOnStart(ManagerWindows& windows) {
    const char* folder = std::getenv("DLN_HUB_SNAPSHOTS");
    if (folder == nullptr || *folder == '\0') {
        return;
    }
    const QString dir = QString::fromLocal8Bit(folder);
    QDir().mkpath(dir);
    QTimer::singleShot(0, windows.LogoFrm.get(),
                       [&windows, dir] { Save(*windows.LogoFrm, dir + "/splash.png"); });
    auto show_main = windows.LogoFrm->ShowMainWindow;
    // The original callback is kept and run first, since the main window must be shown before it
    // is pictured; windows must outlive this callback.
    windows.LogoFrm->ShowMainWindow = [&windows, dir, show_main] {
        show_main();
        Tmm_MainFrm& main = *windows.mm_MainFrm;
        if (main.ListModel().rowCount() > 0) {
            main.SelectRow(0);
        }
        Save(main, dir + "/main.png");
        if (!main.Flow().Rows().empty()) {
            // The dialog is modal: it is pictured and closed from inside its own loop.
            QTimer::singleShot(0, windows.AboutModBox.get(), [&windows, dir] {
                Save(*windows.AboutModBox, dir + "/aboutmod_box.png");
                windows.AboutModBox->OkBtnClick();
            });
            main.Flow().ShowModInfo(main.Flow().Rows().front().id);
        }
        main.MainExit->trigger();
    };
}

} // namespace dln::manager
