/*
 * Builds test patches in the folder layout patches use: system/ holds patch.ini, language.lng and
 * optionally logo.png, files/ holds the payload, and run/ holds executable scripts.
 * WritePatchFolder lays this out from a PatchSpec, and PackPatch then archives the finished folder
 * through the package builder with the patch password setting, so the two are called in that
 * order. HubProbe names prebuilt programs in the binary folder whose version records carry a
 * build.
 */
#include "updater/patch_fixture.h"

#include "modscript/package_builder.h"
#include "testkit/testkit.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <filesystem>

namespace dln::test {

namespace fs = std::filesystem;

std::string PatchLanguage() {
    // In ls_6 the first %s is the version, and the other two are the separators placed around the
    // closing sentence.
    return "[strings]\r\n"
           "ls_0=Patch %s\r\n"
           "ls_1=Preparing the patch...\r\n"
           "ls_2=Applying the patch...\r\n"
           "ls_3=This patch is for another build of the mod manager.\r\n"
           "ls_5=Copying %s to %s\r\n"
           "ls_6=Apply patch %s?%sThe mod manager must be closed.%s\r\n"
           "ls_7=Could not copy the file to \"%s\".\r\n"
           "ls_8=Patch %s has been applied.\r\n"
           "ls_9=Patch %s could not be applied.\r\n";
}

std::string LogoPng() {
    // A 598x186 gradient picture is encoded to PNG in memory, so no file is needed to produce its
    // bytes.
    QImage image(598, 186, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 598, 186);
    gradient.setColorAt(0, QColor(40, 70, 110));
    gradient.setColorAt(1, QColor(200, 140, 60));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

void WritePatchFolder(const std::string& folder, const PatchSpec& spec) {
    fs::create_directories(folder + "/system");
    fs::create_directories(folder + "/files");
    WriteFile(folder + "/system/patch.ini", spec.patch_ini);
    WriteFile(folder + "/system/language.lng",
              spec.language.empty() ? PatchLanguage() : spec.language);
    if (spec.logo) {
        WriteFile(folder + "/system/logo.png", LogoPng());
    }
    for (const auto& [name, content] : spec.files) {
        WriteFile(folder + "/files/" + name, content);
    }
    for (const auto& [name, content] : spec.run) {
        // run/ is created only when there are scripts; each script gets owner rwx plus group read
        // and execute so the patch's run step can start it.
        fs::create_directories(folder + "/run");
        WriteFile(folder + "/run/" + name, content);
        fs::permissions(folder + "/run/" + name,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    }
}

void PackPatch(const std::string& folder, const std::string& archive) {
    modscript::PackageOptions options;
    options.source = folder;
    options.output = archive;
    options.password_setting = archive::PasswordSetting::Patch;
    // One thread is used for packing.
    options.threads = 1;
    modscript::BuildPackage(options);
}

std::string HubProbe(int build) {
    // For example, 143 gives BinDir()/hub_probe_143.
    return BinDir() + "/hub_probe_" + std::to_string(build);
}

} // namespace dln::test
