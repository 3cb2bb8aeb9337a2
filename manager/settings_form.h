#pragma once
// TSettingsFrm: the settings dialog, opened modally from the main window. Six
// pages: the language list, the interface style, the quick search, the file
// associations, the update server and the startup speed. SettingsFlow holds
// the logic; this window shows its state and passes on the user's changes.

#include "manager/settings_flow.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QWidget;
class QGroupBox;

namespace dln::manager {

class TRadioGroup;

class TSettingsFrm : public QDialog, public SettingsView {
public:
    explicit TSettingsFrm(QWidget* parent = nullptr);
    void ApplyLanguage();

    // What the dialog calls in the other windows; set by the window set.
    std::function<void()> ApplyLanguageToAll;
    std::function<void()> RefreshMods;

    // SettingsView.
    void ShowFirstPage() override;
    void ShowLanguages(const std::vector<LanguageRow>& rows) override;
    int SelectedLanguage() const override;
    void ShowControls(const SettingsControls& controls) override;
    void ShowUpdateFields(const settings::UpdateSettings& fields) override;
    settings::UpdateSettings UpdateFields() const override;
    void RefreshModList() override;
    void ApplyLanguageToAllWindows() override;

    SettingsFlow Flow{*this};

    QTabWidget* SettingsPages;
    QWidget* Interface1Sheet;
    QWidget* Interface2Sheet;
    QWidget* QuickSearchSheet;
    QWidget* AssotiationSheet;
    QWidget* UpdateSheet;
    QWidget* LoadSheet;
    // Interface 1.
    QGroupBox* LanguageBox;
    QTreeWidget* LanguageList;
    QToolButton* UpdateLanguageList;
    QPushButton* ApplyLanguageBtn;
    QCheckBox* DontShowNotUninstableMods;
    // Interface 2.
    QLabel* InterfaceStyleBvl;
    QRadioButton* ModernStyleRB;
    QCheckBox* MinimizeToTrayEnabled;
    QRadioButton* ClassicStyleRB;
    // Quick search.
    QCheckBox* qs_Enabled;
    TRadioGroup* SearchOnGroup;
    TRadioGroup* SearchFoundActionsGroup;
    // Associations.
    QLabel* DivBev1;
    QPushButton* AsSPCNFWithMMBtn;
    QPushButton* AsMMSTWithSEBtn;
    QPushButton* AsMMSTWithSPCNFBtn;
    QPushButton* AsMMSTWithIDATBtn;
    // Updates.
    QLabel* UServerLbl;
    QLabel* UVersionFileLbl;
    QLabel* UNewVersionFileLbl;
    QLabel* UPIFileLbl;
    QLineEdit* UServer;
    QLineEdit* UVersionFile;
    QLineEdit* UNewVersionFile;
    QLineEdit* UPIFile;
    QPushButton* UApplyChanges;
    // Startup speed.
    QLabel* LIntroLbl;
    QRadioButton* LStandart;
    QRadioButton* LHigh;
    QRadioButton* LVeryHigh;
    QLabel* LStandartDesc;
    QLabel* LHighDesc;
    QLabel* LVeryHighDesc;
    // Button panel.
    QLabel* WarningLbl;
    QPushButton* CloseBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildInterfacePages();
    void BuildQuickSearchPage();
    void BuildAssociationPage();
    void BuildUpdatePage();
    void BuildLoadPage();

    QButtonGroup* load_group_;
};

} // namespace dln::manager
