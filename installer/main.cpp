// kit_deploy: installs one mod package named by an operation request.

#include "common/language.h"
#include "common/message_box.h"
#include "installer/askdialog.h"
#include "installer/kitdeployform.h"
#include "modscript/journal.h"
#include "platform/instance_lock.h"
#include "ui/message_box_qt.h"

#include <QApplication>

#include <exception>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    dln::ui::QtMessageBoxPresenter presenter;

    std::unique_ptr<dln::platform::InstanceLock> lock;
    try {
        lock = dln::platform::InstanceLock::try_acquire(dln::installer::kInstanceId);
    } catch (const std::exception& e) {
        dln::ShowMessageBox(e.what(), dln::mbError, dln::mbOK);
        return 0;
    }
    if (!lock) {
        dln::ui::ShowTopMostWarning(dln::GetLocalString("modoperation", 1),
                                    dln::GetMessageString(56));
        return 0;
    }

    // A killed install or removal is finished before anything else happens.
    dln::modscript::FinishInterruptedOperation();

    dln::installer::TAskDlg ask;
    dln::installer::TKitDeployFrm form(ask);
    if (!form.FormCreate(argc > 1 ? argv[1] : "")) {
        return 0;
    }
    form.show();
    app.exec();
    // Callers read the outcome from the files left behind, never from a status.
    return 0;
}
