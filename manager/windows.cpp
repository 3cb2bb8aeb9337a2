/*
 * Creates the eight manager windows in one fixed order, running the create handler of those that
 * have one right after construction, and then wires them together through callbacks. The callbacks
 * capture this, so they work only while this ManagerWindows lives, and the struct cannot be
 * copied. ApplyLanguage sets the texts of six of the windows: every one except LogoFrm and
 * AboutModBox.
 */
#include "manager/windows.h"

#include "manager/about_box.h"
#include "manager/aboutmod_box.h"
#include "manager/logo_form.h"
#include "manager/mm_mainform.h"
#include "manager/settings_form.h"
#include "manager/utilsaeform.h"
#include "manager/utilsmanagerform.h"
#include "manager/versionform.h"

#include <QApplication>

namespace dln::manager {

ManagerWindows::ManagerWindows() {
    // Each window's create handler runs as it is created, in this order.
    LogoFrm = std::make_unique<TLogoFrm>();
    LogoFrm->formcreate();
    // The main window receives this struct, so it can reach the other windows.
    mm_MainFrm = std::make_unique<Tmm_MainFrm>(*this);
    mm_MainFrm->FormCreate();
    AboutBox = std::make_unique<TAboutBox>();
    AboutBox->FormCreate();
    AboutModBox = std::make_unique<TAboutModBox>();
    AboutModBox->formcreate();
    SettingsFrm = std::make_unique<TSettingsFrm>();
    VersionFrm = std::make_unique<TVersionFrm>();
    UtilsManager = std::make_unique<TUtilsManager>();
    UtilsAEFrm = std::make_unique<TUtilsAEFrm>();
    // UtilsManager only borrows the add/edit dialog; this struct keeps ownership. Without this
    // line, ShowToolDialog would dereference a null pointer.
    UtilsManager->UtilsAEFrm = UtilsAEFrm.get();
    // Both language callbacks run the same pass over all the windows.
    LogoFrm->ApplyLanguage = [this] { manager::ApplyLanguage(*this); };
    SettingsFrm->ApplyLanguageToAll = [this] { manager::ApplyLanguage(*this); };
    SettingsFrm->RefreshMods = [this] { mm_MainFrm->Flow().RefreshModList(); };
    LogoFrm->ShowMainWindow = [this] { mm_MainFrm->show(); };
}

ManagerWindows::~ManagerWindows() = default;

void ApplyLanguage(ManagerWindows& windows) {
    // Pending events are handled before any text changes.
    QApplication::processEvents();
    windows.mm_MainFrm->ApplyLanguage();
    windows.AboutBox->ApplyLanguage();
    windows.SettingsFrm->ApplyLanguage();
    windows.VersionFrm->ApplyLanguage();
    windows.UtilsManager->ApplyLanguage();
    windows.UtilsAEFrm->ApplyLanguage();
}

} // namespace dln::manager
