// fresh_fetch: checks the update server for a newer build of the manager and
// hands the downloaded patch to the patch installer.

#include "ui/message_box_qt.h"
#include "updater/mainfrm.h"
#include "updater/update_key.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    dln::ui::QtMessageBoxPresenter presenter;
    dln::updater::TMainFrm form(dln::updater::TrustedUpdateKey());
    form.show();
    app.exec();
    return 0;
}
