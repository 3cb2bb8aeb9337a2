// delta_apply: applies the patch unpacked in its own folder to the manager
// folder. The updater starts a copy of it named delta_applier in the patch folder.

#include "patcher/delta_applyfrm.h"
#include "ui/message_box_qt.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    dln::ui::QtMessageBoxPresenter presenter;
    dln::patcher::Tdelta_applyfrm form(dln::patcher::OwnProgramFolder());
    if (!form.FormCreate()) {
        return 0;
    }
    form.show();
    app.exec();
    return 0;
}
