#pragma once
// The manager's eight windows, created once at start in their order and
// living until the process ends, and the language pass over all of them.

#include <memory>

namespace dln::manager {

class TLogoFrm;
class Tmm_MainFrm;
class TAboutBox;
class TAboutModBox;
class TSettingsFrm;
class TVersionFrm;
class TUtilsManager;
class TUtilsAEFrm;

struct ManagerWindows {
    ManagerWindows();
    ~ManagerWindows();
    ManagerWindows(const ManagerWindows&) = delete;
    ManagerWindows& operator=(const ManagerWindows&) = delete;

    std::unique_ptr<TLogoFrm> LogoFrm;
    std::unique_ptr<Tmm_MainFrm> mm_MainFrm;
    std::unique_ptr<TAboutBox> AboutBox;
    std::unique_ptr<TAboutModBox> AboutModBox;
    std::unique_ptr<TSettingsFrm> SettingsFrm;
    std::unique_ptr<TVersionFrm> VersionFrm;
    std::unique_ptr<TUtilsManager> UtilsManager;
    std::unique_ptr<TUtilsAEFrm> UtilsAEFrm;
};

// Gives every caption and hint of every window its text from the language
// file; run at the end of the splash and after another language is chosen.
void ApplyLanguage(ManagerWindows& windows);

} // namespace dln::manager
