// dln_hub: the mod manager's window, the program players open.

#include "common/language.h"
#include "common/message_box.h"
#include "manager/aboutmod_box.h"
#include "manager/logo_form.h"
#include "manager/mm_mainform.h"
#include "manager/snapshots.h"
#include "manager/windows.h"
#include "modscript/journal.h"
#include "ui/message_box_qt.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The splash is the first window: hiding it must not end the program,
    // which ends only through the exit command or closing the main window.
    QApplication::setQuitOnLastWindowClosed(false);
    dln::ui::QtMessageBoxPresenter presenter;

    dln::manager::ManagerWindows windows;

    // Before the splash, which would stay on top of these boxes: an operation
    // of the installer or uninstaller that was killed is finished and the
    // player told once, and a player whose game is found nowhere is asked
    // for its folder.
    dln::SetApplicationTitle(dln::GetLocalString("main", 0));
    dln::modscript::FinishInterruptedOperationIfIdle();
    windows.mm_MainFrm->Flow().AskGameFolderIfMissing();

    // DLN_HUB_SNAPSHOTS=FOLDER (the demo without a display): pictures of the
    // windows once the main window is up, then the program ends.
    dln::manager::SnapshotsOnStart(windows);
    windows.LogoFrm->show();
    app.exec();
    return 0;
}
