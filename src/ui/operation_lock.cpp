/*
 * Takes the single operation lock for the program's life, showing an error box when taking it
 * throws and a top-most warning when another program holds it. Only once the lock is held does it
 * finish an interrupted operation.
 */
#include "ui/operation_lock.h"

#include "common/language.h"
#include "common/message_box.h"
#include "modscript/journal.h"
#include "ui/message_box_qt.h"

#include <exception>

namespace dln::ui {

std::unique_ptr<platform::InstanceLock> BeginOperationProgram() {
    std::unique_ptr<platform::InstanceLock> lock;
    try {
        lock = platform::InstanceLock::try_acquire(modscript::kOperationLockId);
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mbError, mbOK);
        return nullptr;
    }
    if (!lock) {
        ShowTopMostWarning(GetLocalString("modoperation", 1), GetMessageString(56));
        return nullptr;
    }
    // Runs only after the lock is held, so no second installer or uninstaller can finish the same
    // leftover operation at once.
    modscript::FinishInterruptedOperation();
    return lock;
}

} // namespace dln::ui
