/*
 * Builds installed-mod records from a RecordSpec and writes them into the sandbox's manager
 * folder, and creates the one offscreen QApplication that the window tests share.
 * EnsureApplication can be called before every test, because only the first call builds the
 * application.
 */
#include "manager/manager_fixture.h"

#include "common/records.h"

#include <QApplication>

#include <cstdlib>

namespace dln::test {

void WriteRecord(const Sandbox& box, const RecordSpec& spec, const std::string& file) {
    TPackageConfig config;
    config.SetModID(spec.id);
    config.SetModName(spec.name);
    config.SetAuthor(spec.author);
    config.SetComments(spec.comments);
    config.SetUninstallable(spec.uninstallable);
    config.SetVersionMajor(spec.major);
    config.SetVersionMinor(spec.minor);
    TInstalledModRecord record;
    record.SetConfig(config);
    record.SetAboutModInfo(spec.support_url, spec.update_url, spec.license_file, spec.readme_file);
    record.SetInstallDate(spec.install_date);
    // An empty file name falls back to the spec's id. Any other name is joined as given, so
    // "../pending" lands in installed/pending.uncnf, outside configs, where a refresh does not
    // list it.
    WriteInstalledModRecord(
        box.manager() + "installed/configs/" + (file.empty() ? spec.id : file) + ".uncnf", record);
}

void EnsureApplication() {
    if (QApplication::instance() != nullptr) {
        return;
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // These are static because QApplication keeps using argc and argv for its whole life, so they
    // must outlive this function.
    static int argc = 1;
    static char name[] = "manager_tests";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends, like a program's application object.
    new QApplication(argc, argv);
}

} // namespace dln::test
