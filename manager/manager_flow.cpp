/*
 * Carries out the manager's commands between the record files, the language texts and a MainView.
 * rows_ holds the list as RefreshModList last read it, and SelectedOrTell, FindMod and the export
 * all work on that copy, so the view's row numbers must match rows_. Install and uninstall write a
 * request, then hide the window while the child runs and reread the list afterwards. The mod
 * information is read again from its record file every time it is shown.
 */
#include "manager/manager_flow.h"

#include "manager/desktop_entry.h"
#include "manager/mod_export.h"
#include "manager/tools_flow.h"

#include "common/environment.h"
#include "common/file_ops.h"
#include "common/game_location.h"
#include "common/language.h"
#include "common/message_box.h"
#include "common/records.h"
#include "common/requests.h"
#include "common/settings.h"
#include "common/tool_lists.h"
#include "format/format.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/user_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace dln::manager {

// Only FormatError is caught here; any other exception from Format reaches the caller.
std::string LanguageText(const std::string& pattern, const std::vector<FormatArg>& args) {
    try {
        return Format(pattern, args);
    } catch (const FormatError&) {
        return pattern;
    }
}

namespace {

void Inform(const std::string& text) {
    ShowMessageBox(text, mbInformation, mbOK);
}

// stat follows symbolic links, so a link to a PDF counts as a regular file. A folder or a missing
// path gives false.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string ShortcutName(const std::string& mod_name) {
    return LanguageText(GetLocalString("main", 50), {mod_name});
}

// Example: "Mod: A/B" becomes "Mod: A-B", and ".hidden" becomes "_.hidden"; ".desktop" is then
// appended under the desktop folder. An empty name becomes "_".
std::string ShortcutFile(const std::string& shortcut_name) {
    std::string name = shortcut_name;
    for (char& c : name) {
        if (c == '/' || static_cast<unsigned char>(c) < 0x20) {
            c = '-';
        }
    }
    // "." and ".." would name folders, a leading '.' a hidden file.
    if (name.empty() || name.front() == '.') {
        name.insert(name.begin(), '_');
    }
    return platform::desktop_dir() + name + ".desktop";
}

void CreateShellLink(const std::string& link_file, const std::vector<std::string>& arguments,
                     const std::string& target) {
    const std::filesystem::path link(link_file);
    std::filesystem::create_directories(link.parent_path());
    // No field code is added, so the launcher starts the target with exactly these arguments, and
    // the quoted target is the first word.
    const std::string exec = ExecLine(target, arguments);
    const std::string folder = std::filesystem::path(target).parent_path().string();
    // The entry's Name is the file name without ".desktop", so characters replaced by ShortcutFile
    // also show as '-' on the desktop.
    const std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" +
                             DesktopValue(link.stem().string()) + "\nExec=" + DesktopValue(exec) +
                             "\nPath=" + DesktopValue(folder) + "\nTerminal=false\n";
    platform::write_file_atomic(link, text);
    // Desktops start only launchers marked executable.
    std::filesystem::permissions(link,
                                 std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add);
}

std::string InstallDateText(double install_date) {
    const std::tm moment = platform::from_tdatetime(install_date);
    std::string text = platform::format_short_date(moment);
    // A time of exactly 00:00:00 shows the date alone, so a record holding only a date shows no
    // time. A mod installed at midnight looks the same.
    if (moment.tm_hour != 0 || moment.tm_min != 0 || moment.tm_sec != 0) {
        text += " " + platform::format_long_time(moment);
    }
    return text;
}

std::vector<std::string> ModListHeadings() {
    return {"#", GetLocalString("main", 21), GetLocalString("main", 22), GetLocalString("main", 23),
            GetLocalString("main", 24)};
}

void ManagerFlow::ListSaveExecute() {
    const std::optional<std::string> file = view_.AskExportFile();
    if (!file) {
        return;
    }
    // The list is exported from rows_ as last read, without rereading it, so the page matches what
    // the window shows.
    if (!ExportModList(ModListHeadings(), rows_, *file)) {
        ShowMessageBox(LanguageText(GetMessageString(91), {*file}), mbError, mbOK);
        return;
    }
    if (ShowMessageBox(GetMessageString(66), mbInformation, mbYesNo) == idYes) {
        view_.OpenDocument(*file);
    }
}

void ManagerFlow::RefreshModList() {
    rows_ = ReadModList(RecordFolder(),
                        settings::ShowNotUninstables(settings::kShowNotUninstablesForList));
    view_.ShowModList(rows_);
}

const ModRow* ManagerFlow::SelectedOrTell() const {
    const int row = view_.SelectedRow();
    // A row index outside rows_ is treated like no selection, which guards against a view that is
    // out of step with the list.
    if (row < 0 || row >= static_cast<int>(rows_.size())) {
        Inform(GetMessageString(15));
        return nullptr;
    }
    return &rows_[static_cast<std::size_t>(row)];
}

void ManagerFlow::RunOperation(bool install, const std::string& file) {
    const Operation operation = install ? Operation::Install : Operation::Uninstall;
    std::string request;
    try {
        request = WriteOperationRequest(operation, file);
    } catch (const std::exception& e) {
        // Nothing is started without its request.
        ShowMessageBox(e.what(), mbError, mbOK);
        return;
    }
    view_.HideMain();
    // The window stays hidden until the child ends. The list is reread afterwards because the
    // installer or uninstaller changes the record files.
    RunAndWait(RequestTarget(operation), request, 1);
    view_.ShowMain();
    RefreshModList();
}

void ManagerFlow::MainSetupExecute() {
    std::optional<std::string> package = view_.AskPackageFile();
    if (!package) {
        return;
    }
    RunOperation(true, *package);
}

void ManagerFlow::MainUninstallExecute() {
    if (const ModRow* row = SelectedOrTell()) {
        // The uninstaller is given the path of the record file, not the mod id.
        RunOperation(false, RecordPath(row->id));
    }
}

void ManagerFlow::MainCUShortCutExecute() {
    const ModRow* row = SelectedOrTell();
    if (row == nullptr) {
        return;
    }
    const std::string name = ShortcutName(row->name);
    if (ShowMessageBox(LanguageText(GetMessageString(80), {row->name}), mbInformation, mbYesNo) !=
        idYes) {
        return;
    }
    try {
        // The launcher runs the relay with /u followed by the record path, the same form the uncnf
        // association uses, with /u before the opened file.
        CreateShellLink(ShortcutFile(name), {"/u", RecordPath(row->id)},
                        ProgramPath(kRelayProgram));
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mbError, mbOK);
        return;
    }
    Inform(GetMessageString(79));
}

void ManagerFlow::MainAboutPackageExecute() {
    if (const ModRow* row = SelectedOrTell()) {
        ShowModInfo(row->id);
    }
}

void ManagerFlow::ShowModInfo(const std::string& mod_id) {
    // Every field comes from this one fresh read: nothing of an earlier mod stays.
    std::optional<std::string> data = platform::read_file(RecordPath(mod_id));
    // The package config needs TPackageConfig::kSize bytes. The full record size is checked again
    // below, and only the installation date depends on it.
    if (!data || data->size() < TPackageConfig::kSize) {
        // Gone or damaged since the list was read: the list shows what is left.
        RefreshModList();
        return;
    }
    const TInstalledModRecord record = TInstalledModRecord::FromBytes(
        std::span(reinterpret_cast<const std::uint8_t*>(data->data()), data->size()));
    const TPackageConfig config = record.Config();
    ModInfoTexts t;
    t.caption = GetLocalString("aboutmodbox", 0);
    t.mod_name = config.ModName();
    t.version =
        LanguageText(GetLocalString("aboutmodbox", 1), {static_cast<int>(config.VersionMajor()),
                                                        static_cast<int>(config.VersionMinor())});
    t.author = LanguageText(GetLocalString("aboutmodbox", 2), {config.Author()});
    t.mod_id = LanguageText(GetLocalString("aboutmodbox", 3), {config.ModID()});
    t.comments_caption = GetLocalString("aboutmodbox", 4);
    t.comments = config.Comments();
    t.uninstallable_caption = GetLocalString("aboutmodbox", 5);
    t.uninstallable = config.Uninstallable();
    // A record cut short before the date has no date to show.
    t.installed_date =
        LanguageText(GetLocalString("aboutmodbox", 6), {data->size() >= TInstalledModRecord::kSize
                                                            ? InstallDateText(record.InstallDate())
                                                            : std::string()});
    t.support_url_intro = GetLocalString("aboutmodbox", 7);
    t.support_url = record.SupportURL();
    t.update_url_intro = GetLocalString("aboutmodbox", 8);
    t.update_url = record.UpdateURL();
    t.license_file_intro = GetLocalString("aboutmodbox", 9);
    t.license_file = record.LicenseFile();
    t.readme_file_intro = GetLocalString("aboutmodbox", 10);
    t.readme_file = record.ReadmeFile();
    view_.ShowModInfo(t);
}

void ManagerFlow::SearchPanelSearch(const std::string& text, int field, int action) {
    if (text.empty()) {
        Inform(GetMessageString(64));
        return;
    }
    FindMod(text, field, action);
}

void ManagerFlow::QuickSearch(const std::string& text) {
    if (text.empty()) {
        Inform(GetMessageString(64));
        return;
    }
    FindMod(text, settings::SearchOn(), settings::SearchFoundAction());
}

void ManagerFlow::FindMod(const std::string& text, int field, int action) {
    // Values a hand-edited settings file may hold beyond the choices mean the first choice.
    if (field < kSearchName || field > kSearchModID) {
        field = kSearchName;
    }
    if (action != kFoundShowInfo) {
        action = kFoundSelect;
    }
    // A negative result means no row matched, and it gets the same message as an empty search
    // text.
    const int found = FindModRow(rows_, text, field);
    if (found < 0) {
        Inform(GetMessageString(64));
        return;
    }
    if (action == kFoundSelect) {
        view_.SelectRow(found);
        return;
    }
    view_.FocusList();
    // A copy: the dialog may rebuild the list under it.
    const std::string id = rows_[static_cast<std::size_t>(found)].id;
    ShowModInfo(id);
}

void ManagerFlow::HelpContentsExecute() {
    const std::string language = GetLanguageName();
    // Example: the language name "English" gives help/h_English.pdf under the manager folder. No
    // other language's file is tried.
    const std::string help = GetDLN_SMPath() + "help/h_" + language + ".pdf";
    if (IsRegularFile(help)) {
        view_.OpenDocument(help);
        return;
    }
    Inform(LanguageText(GetMessageString(63), {language}));
}

void ManagerFlow::AskGameFolderIfMissing() {
    if (LocateGame().found) {
        return;
    }
    // The loop asks again after a rejected folder or a declined confirmation. It ends only when
    // the dialog is cancelled or a folder is confirmed, even if remembering that folder fails.
    while (std::optional<std::string> folder = view_.AskGameFolder(GetLocalString("main", 53))) {
        GameFolderCheck check = ValidateGameFolder(*folder);
        if (!check.ok) {
            ShowMessageBox(check.error, mbWarning, mbOK);
            continue;
        }
        // When the game's version is unknown, a general text takes its place in the confirmation.
        const std::string version = check.version.empty() ? GetMessageString(60) : check.version;
        if (ShowMessageBox(Format(GetMessageString(90), {version, check.folder}), mbInformation,
                           mbYesNo) != idYes) {
            continue;
        }
        try {
            RememberGameFolder(check.folder);
        } catch (const std::exception& e) {
            ShowMessageBox(e.what(), mbError, mbOK);
        }
        return;
    }
}

void ManagerFlow::HelpUpdateExecute() {
    // The updater runs on its own; a missing updater starts nothing (and is
    // never handed to the desktop's opener as a document).
    const std::string updater = ProgramPath(kUpdaterProgram);
    if (::access(updater.c_str(), X_OK) == 0) {
        platform::shell_open(updater);
    }
}

void ManagerFlow::ToolsMClick(const std::string& caption) {
    RunTool(ToolForMenuCaption(caption));
}

void ManagerFlow::MainExitExecute() {
    // The cache is emptied first, because Terminate ends the application after the current event.
    ClearCache();
    view_.Terminate();
}

} // namespace dln::manager
