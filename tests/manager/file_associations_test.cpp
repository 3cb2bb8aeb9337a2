// File associations as a desktop sees them: after a button of the settings
// dialog, the desktop's own tools (xdg-mime, and GLib's launcher as file
// managers use it) must find the type of a file, its default application, and
// start the right program with the file, from a manager folder whose path holds
// blanks, quotes and shell characters.

#include "common/language.h"
#include "common/message_box.h"
#include "common/settings.h"
#include "manager/manager_fixture.h"
#include "manager/settings_flow.h"
#include "platform/user_dirs.h"
#include "testkit/recording_presenter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using manager::AssociationSet;

class NoSettingsView : public manager::SettingsView {
public:
    void ShowFirstPage() override {}
    void ShowLanguages(const std::vector<manager::LanguageRow>&) override {}
    int SelectedLanguage() const override { return -1; }
    void ShowControls(const manager::SettingsControls&) override {}
    void ShowUpdateFields(const settings::UpdateSettings&) override {}
    settings::UpdateSettings UpdateFields() const override { return {}; }
    void RefreshModList() override {}
    void ApplyLanguageToAllWindows() override {}
};

std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

class FileAssociationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({});
        // The manager folder moves to a path a careless Exec line would break.
        manager = box.root() + "/Dust \"line\" $HOME `id` 100/";
        fs::rename(box.manager(), manager);
        box.SetMachineValues({{"Software\\QOX\\soft\\dln_skinmanager", {{"dir", manager}}}});
        settings::SetLanguage("english");
        data_home = platform::data_home();
    }

    // A program that writes its arguments and working folder to out_file.
    void MakeRecorder(const std::string& relative) const {
        const std::string path = manager + relative;
        fs::create_directories(fs::path(path).parent_path());
        WriteFile(path,
                  "#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; pwd; } > '" +
                      out_file + ".tmp' && mv '" + out_file + ".tmp' '" + out_file + "'\n");
        ::chmod(path.c_str(), 0755);
    }

    std::string WaitForRecord() const {
        for (int i = 0; i < 200 && !fs::exists(out_file); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::string record = fs::exists(out_file) ? ReadFile(out_file) : "(not started)";
        fs::remove(out_file);
        return record;
    }

    std::vector<std::string> Written() const {
        std::vector<std::string> files;
        for (const char* folder : {"applications", "mime/packages"}) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(data_home + folder, error)) {
                files.push_back(entry.path().filename().string());
            }
        }
        return files;
    }

    Sandbox box;
    RecordingPresenter presenter;
    NoSettingsView view;
    manager::SettingsFlow flow{view};
    std::string manager, data_home;
    std::string out_file = box.root() + "/started.txt";
};

TEST_F(FileAssociationsTest, EditorButtonsRefuseWhenTheEditorIsMissing) {
    struct Case {
        AssociationSet set;
        std::string present; // a file that is there but no program ("" : nothing)
    };
    for (const Case& c :
         std::vector<Case>{{AssociationSet::InstallScripts, ""},
                           {AssociationSet::PackageConfigs, ""},
                           {AssociationSet::IdatFiles, ""},
                           {AssociationSet::IdatFiles, "utils/InfoPacker/InfoPacker"},
                           {AssociationSet::InstallScripts, "utils/quill_pad/"}}) {
        SCOPED_TRACE(c.present);
        presenter.boxes.clear();
        if (!c.present.empty()) {
            if (c.present.back() == '/') {
                fs::create_directories(manager + c.present + "quill_pad");
            } else {
                fs::create_directories(fs::path(manager + c.present).parent_path());
                WriteFile(manager + c.present, "not a program");
            }
        }
        flow.AssociationClick(c.set);
        ASSERT_EQ(presenter.boxes.size(), 1u);
        EXPECT_EQ(presenter.boxes[0].text, GetMessageString(46));
        EXPECT_EQ(presenter.boxes[0].kind, mbInformation);
        EXPECT_TRUE(Written().empty());
        EXPECT_FALSE(fs::exists(platform::config_home() + "mimeapps.list"));
    }
}

TEST_F(FileAssociationsTest, EachButtonMakesADoubleClickStartItsProgram) {
    struct Case {
        AssociationSet set;
        std::string program; // as it lies in the manager folder
        std::string file;    // a file the user double-clicks
        std::string mime_type;
        std::string desktop_id;
        std::string argument; // before the file, "" : none
    };
    const std::vector<Case> cases = {
        {AssociationSet::Packages, "kit_relay", "Heavy truck.dlnmi", "application/x-dustline-mod",
         "dustline-kit-relay-install.desktop", "/i"},
        {AssociationSet::Packages, "kit_relay", "HeavyTruck.UNCNF",
         "application/x-dustline-installed-mod", "dustline-kit-relay-uninstall.desktop", "/u"},
        {AssociationSet::InstallScripts, "utils/quill_pad/quill_pad", "HeavyTruck.is",
         "text/x-dustline-install-script", "dustline-quill-pad.desktop", ""},
        // The editors' folders come from Windows: their letter case may differ.
        {AssociationSet::PackageConfigs, "utils/specwriter/SPW", "config.spcnf",
         "application/x-dustline-package-config", "dustline-specwriter.desktop", ""},
        {AssociationSet::IdatFiles, "utils/InfoPacker/InfoPacker", "truck data.idat",
         "application/x-dustline-idat", "dustline-infopacker.desktop", ""},
    };
    ASSERT_NE(FindProgram("xdg-mime"), "");
    ASSERT_NE(FindProgram("gio"), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        presenter.boxes.clear();
        MakeRecorder(c.program);
        flow.AssociationClick(c.set);
        ASSERT_EQ(presenter.Texts(), std::vector<std::string>{GetMessageString(44)});
        EXPECT_EQ(presenter.boxes[0].kind, mbInformation);

        const std::string file = box.root() + "/files/" + c.file;
        fs::create_directories(box.root() + "/files");
        WriteFile(file, "sample contents\n");
        // Without a desktop xdg-mime asks file(1), which reads no MIME database;
        // on a GNOME-family desktop it asks GLib, as the file managers do.
        RunResult type = RunProgram(
            "/usr/bin/env", {"XDG_CURRENT_DESKTOP=GNOME", "xdg-mime", "query", "filetype", file});
        EXPECT_EQ(Trimmed(type.out), c.mime_type) << type.err;
        RunResult application =
            RunProgram(FindProgram("xdg-mime"), {"query", "default", c.mime_type});
        EXPECT_EQ(Trimmed(application.out), c.desktop_id) << application.err;

        // What a file manager does on a double click.
        RunResult open = RunProgram(FindProgram("gio"), {"open", file});
        EXPECT_EQ(open.status, 0) << open.err;
        const std::string folder = fs::path(manager + c.program).parent_path().string();
        std::string expected = c.argument.empty() ? "" : "[" + c.argument + "]\n";
        expected += "[" + file + "]\n" + folder + "\n";
        EXPECT_EQ(WaitForRecord(), expected);
    }
}

TEST_F(FileAssociationsTest, AFailedRegistrationIsReportedWithoutTheSuccessMessage) {
    fs::create_directories(data_home);
    WriteFile(data_home + "mime", "a file where the MIME folder belongs");
    flow.AssociationClick(AssociationSet::Packages);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].kind, mbError);
    EXPECT_NE(presenter.boxes[0].text, GetMessageString(44));
}

} // namespace
} // namespace dln::test
