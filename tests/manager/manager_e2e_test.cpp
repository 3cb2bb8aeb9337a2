// End to end: the manager's own install and uninstall commands start the real
// kit_deploy and kit_revert, which answer from the DLN_ANSWERS the manager
// passes on.

#include "common/language.h"
#include "format/format.h"
#include "installer/package_fixture.h"
#include "manager/manager_fixture.h"
#include "testkit/recording_presenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

TEST(ManagerEndToEnd, InstallsAndRemovesAModThroughTheRealPrograms) {
    Sandbox box;
    // dln_hub's own version record tells kit_deploy the manager's build.
    box.InstallPrograms({"dln_hub", "kit_deploy", "kit_revert"});
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    WriteFile(box.game() + "Data/Trucks/truck01.dds", "original truck");
    PackageSpec spec;
    spec.id = "HeavyTruck";
    spec.name = "Heavy Truck";
    spec.min_build = 143;
    spec.max_build = 143;
    spec.script = "begin\n  SetDoBackup(True);\n"
                  "  SetAboutModInfo('https://mods.example.org/', '', 'license.txt', '');\n"
                  "  tCopyFileEx(GetExtrPath + 'Data\\Trucks\\truck01.dds', GetDLNPath + "
                  "'Data\\Trucks\\truck01.dds', [pcfOverwrite]);\nend.\n";
    spec.payload = {{"Data/Trucks/truck01.dds", "heavy truck"}};

    RecordingPresenter presenter;
    FakeView view;
    manager::ManagerFlow flow(view);
    view.package = BuildPackage(box.root(), spec);
    flow.RefreshModList();
    ASSERT_TRUE(view.shown.empty());

    // The confirmation and the closing message of the installer.
    ::setenv("DLN_ANSWERS", "ok,ok", 1);
    flow.MainSetupExecute();
    ASSERT_EQ(view.shown.size(), 1u);
    EXPECT_EQ(view.shown[0].name, "Heavy Truck");
    EXPECT_EQ(view.shown[0].id, "HeavyTruck");
    EXPECT_EQ(ReadFile(box.game() + "Data/Trucks/truck01.dds"), "heavy truck");
    flow.ShowModInfo("HeavyTruck");
    ASSERT_EQ(view.infos.size(), 1u);
    EXPECT_EQ(view.infos[0].support_url, "https://mods.example.org/");
    EXPECT_EQ(view.infos[0].license_file, "license.txt");

    // The uninstaller's question and its closing message.
    ::setenv("DLN_ANSWERS", "yes,ok", 1);
    view.selected = 0;
    flow.MainUninstallExecute();
    ::unsetenv("DLN_ANSWERS");
    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(ReadFile(box.game() + "Data/Trucks/truck01.dds"), "original truck");
    EXPECT_TRUE(ListDir(box.manager() + "installed/configs").empty());
    EXPECT_TRUE(ListDir(box.manager() + "cashe").empty());
    EXPECT_EQ(view.events, (std::vector<std::string>{"ask package", "hide", "show",
                                                     "info Heavy Truck", "hide", "show"}));
    EXPECT_TRUE(presenter.boxes.empty());
}

} // namespace
} // namespace dln::test
