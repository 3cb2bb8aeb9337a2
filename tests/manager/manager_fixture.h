#pragma once
// Helpers for the manager's tests: installed-mod records written straight into
// a sandboxed manager folder, a main view that records what the flow shows,
// and the offscreen application the window tests need.

#include "manager/manager_flow.h"
#include "testkit/testkit.h"

#include <optional>
#include <string>
#include <vector>

namespace dln::test {

struct RecordSpec {
    std::string id = "TestMod";
    std::string name = "Test Mod";
    std::string author = "Tester";
    std::string comments = "A mod for the tests.";
    bool uninstallable = true;
    int major = 1, minor = 0;
    std::string support_url{}, update_url{}, license_file{}, readme_file{};
    double install_date = 45000.5; // 2023-03-15 12:00
};

// Writes installed/configs/<file or id>.uncnf in the sandbox's manager folder.
void WriteRecord(const Sandbox& box, const RecordSpec& spec, const std::string& file = {});

// A main view that records what it is told and answers from fields.
class FakeView : public manager::MainView {
public:
    void ShowModList(const std::vector<manager::ModRow>& rows) override {
        shown = rows;
        selected = -1;
        ++refreshes;
    }
    int SelectedRow() const override { return selected; }
    void SelectRow(int row) override {
        selected = row;
        events.push_back("select " + std::to_string(row));
    }
    void FocusList() override { events.push_back("focus list"); }
    std::optional<std::string> AskPackageFile() override {
        events.push_back("ask package");
        return package;
    }
    std::optional<std::string> AskExportFile() override {
        events.push_back("ask export");
        return export_file;
    }
    void HideMain() override { events.push_back("hide"); }
    void ShowMain() override { events.push_back("show"); }
    void ShowModInfo(const manager::ModInfoTexts& texts) override {
        infos.push_back(texts);
        events.push_back("info " + texts.mod_name);
    }
    void OpenDocument(const std::string& path) override { events.push_back("open " + path); }
    void Terminate() override { events.push_back("terminate"); }
    std::optional<std::string> AskGameFolder(const std::string& title) override {
        events.push_back("ask game folder: " + title);
        if (game_folders.empty()) {
            return std::nullopt;
        }
        std::string folder = game_folders.front();
        game_folders.erase(game_folders.begin());
        return folder;
    }

    std::vector<manager::ModRow> shown;
    int selected = -1;
    int refreshes = 0;
    std::optional<std::string> package;
    std::vector<std::string> game_folders; // the folder dialog's answers, then cancel
    std::optional<std::string> export_file;
    std::vector<std::string> events;
    std::vector<manager::ModInfoTexts> infos;
};

// The process's offscreen QApplication, made on first use.
void EnsureApplication();

} // namespace dln::test
