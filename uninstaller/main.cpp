// kit_revert: removes one installed mod named by an operation request.

#include "common/language.h"
#include "common/message_box.h"
#include "modscript/journal.h"
#include "platform/instance_lock.h"
#include "ui/message_box_qt.h"
#include "uninstaller/kitrevertform.h"

#include <QApplication>

#include <exception>
#include <memory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    dln::ui::QtMessageBoxPresenter presenter;

    // One install or removal at a time: the installer holds the same lock.
    std::unique_ptr<dln::platform::InstanceLock> lock;
    try {
        lock = dln::platform::InstanceLock::try_acquire(dln::modscript::kOperationLockId);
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

    dln::uninstaller::TKitRevertFrm form;
    if (!form.FormCreate(argc > 1 ? argv[1] : "")) {
        return 0;
    }
    form.show();
    app.exec();
    // Callers read the outcome from the files left behind, never from a status.
    return 0;
}
