// RefreshModList over 10,000 records (settings read, every record read once,
// the list model rebuilt) against the bare reading of the same files, and a
// search over 10,000 rows whose only match is the last one.

#include "common/records.h"
#include "manager/manager_flow.h"
#include "manager/mod_list_model.h"
#include "platform/files.h"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;
// Serves both as the number of records written and as the row count RefreshModList must reach;
// FindMod10000Rows builds the same number of rows.
constexpr int kRecords = 10000;

// A manager folder with the records, found through a registry store of its own.
class Setup {
public:
    // mkdtemp rewrites the XXXXXX in place, so it needs the writable buffer pattern.data(). The
    // folder gets a system.reg whose key gives "dir" as root_/manager/, DLN_REGISTRY_DIR points
    // the registry store at it, and records Mod0..Mod9999 are written as .uncnf files.
    Setup() {
        std::string pattern = (fs::temp_directory_path() / "dln-bench-manager.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        root_ = pattern;
        fs::create_directories(root_ + "/manager/installed/configs");
        fs::create_directories(root_ + "/registry");
        std::ofstream(root_ + "/registry/system.reg")
            << "WINE REGISTRY Version 2\n\n[Software\\\\QOX\\\\soft\\\\dln_skinmanager] 0\n"
               "\"dir\"=\""
            << root_ << "/manager/\"\n";
        ::setenv("DLN_REGISTRY_DIR", (root_ + "/registry").c_str(), 1);
        for (int i = 0; i < kRecords; ++i) {
            dln::TPackageConfig config;
            const std::string id = "Mod" + std::to_string(i);
            config.SetModID(id);
            config.SetModName("Truck pack number " + std::to_string(i));
            // i % 97 gives 97 distinct authors across the records.
            config.SetAuthor("Author " + std::to_string(i % 97));
            config.SetComments("A description of a mod, about as long as the ones players write.");
            config.SetUninstallable(true);
            dln::TInstalledModRecord record;
            record.SetConfig(config);
            record.SetAboutModInfo("https://mods.example.org/", "", "license.txt", "readme.txt");
            dln::WriteInstalledModRecord(Folder() + id + ".uncnf", record);
        }
    }
    // The folder is removed at program exit, when the function-local static is destroyed.
    ~Setup() { fs::remove_all(root_); }
    std::string Folder() const { return root_ + "/manager/installed/configs/"; }

private:
    std::string root_;
};

// A function-local static, so the folder and all records are written once, on first use, and
// shared by every benchmark; C++11 makes its construction thread-safe.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// A view that passes rows into a real ModListModel and does nothing else; every dialog answers
// nullopt, so the flow runs without a window.
class ModelView : public dln::manager::MainView {
public:
    void ShowModList(const std::vector<dln::manager::ModRow>& rows) override {
        model.SetRows(rows);
    }
    int SelectedRow() const override { return -1; }
    void SelectRow(int) override {}
    void FocusList() override {}
    std::optional<std::string> AskPackageFile() override { return std::nullopt; }
    std::optional<std::string> AskExportFile() override { return std::nullopt; }
    void HideMain() override {}
    void ShowMain() override {}
    void ShowModInfo(const dln::manager::ModInfoTexts&) override {}
    void OpenDocument(const std::string&) override {}
    void Terminate() override {}
    std::optional<std::string> AskGameFolder(const std::string&) override { return std::nullopt; }
    dln::manager::ModListModel model;
};

void RefreshModList(benchmark::State& state) {
    // Called only for its side effects: the records and the registry variable must exist before
    // the flow reads them.
    TheSetup();
    ModelView view;
    dln::manager::ManagerFlow flow(view);
    for (auto _ : state) {
        flow.RefreshModList();
        benchmark::DoNotOptimize(view.model.rowCount());
    }
    // Checked after the timed loop; a short list marks the benchmark as an error instead of
    // reporting a fast time.
    if (view.model.rowCount() != kRecords) {
        state.SkipWithError("the list does not hold every record");
    }
}
BENCHMARK(RefreshModList)->Unit(benchmark::kMillisecond);

// The peer: every record file of the folder opened, read whole and closed.
void BareRead(benchmark::State& state) {
    const std::string folder = TheSetup().Folder();
    for (auto _ : state) {
        std::size_t bytes = 0;
        // Entries beginning with '.', which include "." and "..", are skipped; a file that cannot
        // be read counts as zero bytes through value_or.
        DIR* dir = ::opendir(folder.c_str());
        while (dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                bytes += dln::platform::read_file(folder + entry->d_name).value_or("").size();
            }
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BareRead)->Unit(benchmark::kMillisecond);

void FindMod10000Rows(benchmark::State& state) {
    std::vector<dln::manager::ModRow> rows;
    for (int i = 0; i < kRecords; ++i) {
        rows.push_back(
            {"Truck pack number " + std::to_string(i), "Author", "Mod" + std::to_string(i), ""});
    }
    // All other names begin "Truck pack number" and none contains "Zebra", so this last row is the
    // only one the query can match.
    rows.back().name = "Zebra trailer";
    for (auto _ : state) {
        benchmark::DoNotOptimize(dln::manager::FindModRow(rows, "zebra TR", 0));
    }
}
BENCHMARK(FindMod10000Rows)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
