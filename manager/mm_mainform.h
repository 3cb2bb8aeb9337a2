#pragma once
// Tmm_MainFrm: the window players live in. Two menu styles (modern: a picture
// tool bar with the drop-down main menu, quick search and the minimise-to-tray
// button; classic: a menu bar), the command tool bar, the search panel, the
// installed-mod list and the status bar. The commands are the flow's; this
// window shows what the flow tells it.

#include "manager/manager_flow.h"
#include "manager/mod_list_model.h"

#include <QMainWindow>

#include <functional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QSystemTrayIcon;
class QTableView;
class QToolBar;
class QToolButton;

namespace dln::ui {
class TImageButton;
}

namespace dln::manager {

struct ManagerWindows;
class TRadioGroup;

class Tmm_MainFrm : public QMainWindow, public MainView {
public:
    explicit Tmm_MainFrm(ManagerWindows& windows);
    ~Tmm_MainFrm() override;

    // Style settings, then the tools menu.
    void FormCreate();
    // The main window's part of the language pass.
    void ApplyLanguage();
    // Fills ToolsMenu from the tool list files.
    void BuildToolsMenu();

    ManagerFlow& Flow() { return flow_; }
    const ModListModel& ListModel() const { return model_; }
    bool ModernStyle() const { return modern_; }

    // Handlers.
    void FormShow();
    void formclosequery();
    void MainMinimizeMClick();
    void tcmRestoreProgramClick();
    void applicationpropertieshint(const QString& hint);
    void ListSearchExecute();
    void SearchPanelCloseBtnClick();
    void SearchPanelSearchBtnClick();
    void qs_SearchBtnClick();
    void helpcontentsexecute() { flow_.HelpContentsExecute(); }
    void HelpAboutExecute();
    void helpversionsexecute();
    void mainsettingsexecute();
    void ToolsManageExecute();

    // MainView.
    void ShowModList(const std::vector<ModRow>& rows) override;
    int SelectedRow() const override;
    void SelectRow(int row) override;
    void FocusList() override;
    std::optional<std::string> AskPackageFile() override;
    std::optional<std::string> AskExportFile() override;
    void HideMain() override;
    void ShowMain() override;
    void ShowModInfo(const ModInfoTexts& texts) override;
    void OpenDocument(const std::string& path) override;
    void Terminate() override;
    std::optional<std::string> AskGameFolder(const std::string& title) override;

    // The desktop's tray; a desktop without one gets a minimised window instead.
    std::function<bool()> TrayAvailable;
    // The package file dialog; tests answer it themselves.
    std::function<std::optional<std::string>()> InstallDialog;
    // The HTML export's save dialog; tests answer it themselves.
    std::function<std::optional<std::string>()> ExportsDialog;

    // Actions.
    QAction* MainSetup;
    QAction* MainUninstall;
    QAction* MainAboutPackage;
    QAction* MainCUShortCut;
    QAction* MainSettings;
    QAction* MainExit;
    QAction* ListUpdate;
    QAction* ListSave;
    QAction* ListSearch;
    QAction* ToolsManage;
    QAction* HelpContents;
    QAction* HelpVersions;
    QAction* HelpUpdate;
    QAction* HelpAbout;

    // Modern style bar.
    QToolBar* MainMenuMSBar;
    QToolButton* MainMenuBtn;
    QLabel* qs_Label;
    QLineEdit* qs_SearchWord;
    QToolButton* qs_SearchBtn;
    ui::TImageButton* MainMinimizeM;
    // Menus.
    QMenu* MainMenuMS;
    QMenu* MainMM;
    QMenu* ListMM;
    QMenu* HelpMM;
    QMenuBar* MainMenuCS;
    QMenu* MainMC;
    QMenu* ListMC;
    QMenu* HelpMC;
    QAction* ToolsManageMC;
    QMenu* PopupMenu;
    QMenu* ToolsMenu;
    QMenu* TrayCM;
    QAction* tcmRestoreProgram;
    QAction* tcmExit;
    // Command bar.
    QToolBar* ToolBar;
    QToolButton* ToolsManageTB;
    // Search panel.
    QFrame* SearchPanel;
    QFrame* SearchPanelHearder;
    QLabel* SearchPanelHearderCaption;
    QLabel* Search_Title_Img;
    QToolButton* SearchPanelCloseBtn;
    QLabel* SearchWordLabel;
    QLineEdit* SearchWord;
    TRadioGroup* SearchOnGroup;
    TRadioGroup* SearchFoundActionsGroup;
    QPushButton* SearchPanelSearchBtn;
    // List and status.
    QTableView* SkinsList;
    QLabel* StatusBarText;
    QSystemTrayIcon* TrayIcon;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    QAction* MakeAction(const char* name, QList<QKeySequence> shortcuts,
                        void (Tmm_MainFrm::*handler)());
    void BuildMenus();
    void BuildBars();
    void BuildSearchPanel();
    template <class Dialog> void ShowModally(Dialog& dialog);

    ManagerWindows& windows_;
    ManagerFlow flow_;
    ModListModel model_;
    bool modern_ = true;
    std::string install_title_;
    std::string install_filter_;
};

} // namespace dln::manager
