#pragma once
// The manager's commands as a plain class: the list, the search, install and
// uninstall through the installer and uninstaller, the uninstall shortcut, the
// mod information and the help file. The main window (Tmm_MainFrm) only shows
// what it is told and answers the file dialog, so every command is tested
// without a window.

#include "format/format.h"
#include "manager/mod_list.h"

#include <optional>
#include <string>
#include <vector>

namespace dln::manager {

// The texts of the mod information dialog (TAboutModBox), all set anew for
// every mod.
struct ModInfoTexts {
    std::string caption;
    std::string mod_name;
    std::string version;
    std::string author;
    std::string mod_id;
    std::string comments_caption;
    std::string comments;
    std::string uninstallable_caption;
    bool uninstallable = false;
    std::string installed_date;
    std::string support_url_intro, support_url;
    std::string update_url_intro, update_url;
    std::string license_file_intro, license_file;
    std::string readme_file_intro, readme_file;
};

// What the flow shows and asks of the main window.
class MainView {
public:
    virtual ~MainView() = default;
    // Replaces the list's rows; the selection goes.
    virtual void ShowModList(const std::vector<ModRow>& rows) = 0;
    // The selected row, -1 when none.
    virtual int SelectedRow() const = 0;
    // Selects and focuses the row, then gives the keyboard focus to the list.
    virtual void SelectRow(int row) = 0;
    virtual void FocusList() = 0;
    // InstallDialog; nullopt when the user cancels.
    virtual std::optional<std::string> AskPackageFile() = 0;
    // ExportsDialog (".html"); nullopt when the user cancels.
    virtual std::optional<std::string> AskExportFile() = 0;
    // The main window while a child program runs.
    virtual void HideMain() = 0;
    virtual void ShowMain() = 0;
    // Plays the information sound and shows the mod information modally.
    virtual void ShowModInfo(const ModInfoTexts& texts) = 0;
    // Shell "open" of a document (the help file).
    virtual void OpenDocument(const std::string& path) = 0;
    // Asks the application to end after the current event.
    virtual void Terminate() = 0;
    // A folder dialog with the title; nullopt when the user cancels.
    virtual std::optional<std::string> AskGameFolder(const std::string& title) = 0;
};

// A language text used as a pattern; a text that does not fit its arguments
// (a damaged language file) is shown as it stands.
std::string LanguageText(const std::string& pattern, const std::vector<FormatArg>& args);

// "main" 50 with the mod's name: the uninstall shortcut's name.
std::string ShortcutName(const std::string& mod_name);
// The desktop launcher file for a shortcut name (characters a file name
// cannot hold become '-').
std::string ShortcutFile(const std::string& shortcut_name);
// Writes a desktop launcher that starts target with the arguments, in the
// target's folder; an existing file of that name is replaced. Throws on failure.
void CreateShellLink(const std::string& link_file, const std::vector<std::string>& arguments,
                     const std::string& target);

// The installation date as the dialog shows it: short date, and the long time
// unless it is exactly midnight.
std::string InstallDateText(double install_date);

// The list's column headings in the current language, the number column first.
std::vector<std::string> ModListHeadings();

class ManagerFlow {
public:
    explicit ManagerFlow(MainView& view) : view_(view) {}

    // Rebuilds the list from the record files.
    void RefreshModList();
    const std::vector<ModRow>& Rows() const { return rows_; }

    void MainSetupExecute();
    void MainUninstallExecute();
    void MainCUShortCutExecute();
    void MainAboutPackageExecute();
    // ListSave: the shown list as an HTML page, then the offer to open it.
    void ListSaveExecute();
    void ShowModInfo(const std::string& mod_id);

    // The search panel's and the quick search's buttons.
    void SearchPanelSearch(const std::string& text, int field, int action);
    void QuickSearch(const std::string& text);
    void FindMod(const std::string& text, int field, int action);

    // At start: when no source names the game's folder, asks the player for it
    // until a folder holding the game is confirmed or the dialog is cancelled,
    // and remembers the choice where every program looks first.
    void AskGameFolderIfMissing();

    void HelpContentsExecute();
    void HelpUpdateExecute();
    // Runs a tool of the tools menu by its menu caption.
    void ToolsMClick(const std::string& caption);
    // MainExit and closing the window: the cache is emptied, the program ends.
    void MainExitExecute();

private:
    // Hands a request to the installer or uninstaller and waits for it.
    void RunOperation(bool install, const std::string& file);
    // The selected row, or nullptr after telling the user to select one.
    const ModRow* SelectedOrTell() const;

    MainView& view_;
    std::vector<ModRow> rows_;
};

} // namespace dln::manager
