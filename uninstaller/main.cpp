// kit_revert: removes one installed mod named by an operation request.

#include "modscript/declarations.h"
#include "scriptforms/forms_library.h"
#include "ui/message_box_qt.h"
#include "ui/operation_lock.h"
#include "uninstaller/kitrevertform.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    dln::ui::QtMessageBoxPresenter presenter;
    // Scripts build their own windows with the forms library; Self is this window.
    dln::modscript::AddScriptLibrary(dln::scriptforms::RegisterFormsLibrary);

    // One install or removal at a time; a killed one is finished first.
    auto lock = dln::ui::BeginOperationProgram();
    if (!lock) {
        return 0;
    }

    dln::uninstaller::TKitRevertFrm form;
    dln::scriptforms::SetProgramWindow(&form);
    if (!form.FormCreate(argc > 1 ? argv[1] : "")) {
        return 0;
    }
    form.show();
    app.exec();
    // Callers read the outcome from the files left behind, never from a status.
    return 0;
}
