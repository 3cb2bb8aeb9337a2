// The versions list and dialog, and the system texts of the exported list.

#include "common/language.h"
#include "common/settings.h"
#include "manager/manager_fixture.h"
#include "manager/system_info.h"
#include "manager/versionform.h"

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>

#include <sys/utsname.h>

#include <array>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

TEST(SystemInfoTest, MemoryTextGivesMebibytesInShortestFormAndTheWholeByteCount) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {2147483648ull, "2048 Mb (2147483648 byte)"},
        {1572864ull, "1.5 Mb (1572864 byte)"},
        {1000000ull, "0.95 Mb (1000000 byte)"},
        // Above 4 GiB a 32-bit count would wrap; the true amount is reported.
        {17179869184ull + 5242880ull, "16389 Mb (17185112064 byte)"},
        {0ull, "0 Mb (0 byte)"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(manager::MemoryText(bytes), text);
    }
    // The live reading must use the same " Mb (" shape and must not start with "0 Mb". rfind with
    // position 0 is a prefix test, so a machine reported as having no memory fails here.
    EXPECT_NE(manager::GetMemoryDescription().find(" Mb ("), std::string::npos);
    EXPECT_NE(manager::GetMemoryDescription().rfind("0 Mb", 0), 0u);
}

// The expected lines show how the parts join: the name, then the service pack after one space only
// when it is non-empty, then "(build: …)", then "x" + bits + "-bit". The Windows name's trailing
// space plus the joining space give two spaces. Empty bits still yield "x-bit".
TEST(SystemInfoTest, OperatingSystemLineKeepsItsShape) {
    EXPECT_EQ(manager::OSDescriptionText("Debian GNU/Linux 12 (bookworm)", "", "6.1.0-9", "64"),
              "Debian GNU/Linux 12 (bookworm) (build: 6.1.0-9) x64-bit");
    EXPECT_EQ(manager::OSDescriptionText("Windows 7 ", "Service Pack 1", "7601", "64"),
              "Windows 7  Service Pack 1 (build: 7601) x64-bit");
    EXPECT_EQ(manager::OSDescriptionText("", "", "9200", ""), " (build: 9200) x-bit");
    // On this host the build must be the kernel release that uname reports.
    struct utsname names {};
    ASSERT_EQ(::uname(&names), 0);
    const std::string line = manager::GetOSDescription();
    EXPECT_NE(line.find(std::string(" (build: ") + names.release + ") x"), std::string::npos)
        << line;
    EXPECT_EQ(line.substr(line.size() - 4), "-bit");
}

// The size check keeps substr(size - 4) in range. " 0.00 MHz" is 9 characters, so the last check
// fails only when the line ends with a zero clock.
TEST(SystemInfoTest, ProcessorLineNamesTheProcessorAndItsClock) {
    const std::string line = manager::GetCPUDescription();
    ASSERT_GT(line.size(), 8u);
    EXPECT_EQ(line.substr(line.size() - 4), " MHz");
    EXPECT_EQ(line.find('\0'), std::string::npos);
    EXPECT_NE(line.rfind(" 0.00 MHz"), line.size() - 9) << line;
}

// Each slot directory mimics one PCI device with class, vendor and device files. Only the classes
// starting 0x03 (display controllers) may appear in the result, so the 0x040300 audio device is
// dropped. Results come in slot-name order (00:02.0 before 02:00.0). An unknown vendor gives "PCI
// device vendor:device". A known vendor with an unknown id gives "Vendor device id". The uppercase
// "0x10DE" still matches "10de" in the list.
TEST(SystemInfoTest, DisplayAdaptersAreThePciDisplayDevicesNamedFromTheIdList) {
    TempDir dir;
    const std::string devices = dir.path() + "/devices/";
    auto device = [&](const std::string& slot, const char* cls, const char* vendor,
                      const char* id) {
        fs::create_directories(devices + slot);
        WriteFile(devices + slot + "/class", std::string(cls) + "\n");
        WriteFile(devices + slot + "/vendor", std::string(vendor) + "\n");
        WriteFile(devices + slot + "/device", std::string(id) + "\n");
    };
    device("0000:02:00.0", "0x030000", "0x10DE", "0x1c82");
    device("0000:00:02.0", "0x030000", "0x8086", "0x3e92");
    device("0000:00:1f.3", "0x040300", "0x8086", "0xa348");
    device("0000:03:00.0", "0x038000", "0x1234", "0x1111");
    device("0000:04:00.0", "0x030200", "0x8086", "0x9999");
    WriteFile(dir.path() + "/pci.ids",
              "# comment\n8086  Intel Corporation\n\t3e92  CoffeeLake-S GT2 [UHD Graphics 630]\n"
              "\t\t1028 0869  a subsystem\n\ta348  Cannon Lake PCH cAVS\n"
              "10de  NVIDIA Corporation\n\t1c82  GP107 [GeForce GTX 1050 Ti]\n");
    EXPECT_EQ(manager::VideoAdaptersFrom(devices, dir.path() + "/pci.ids"),
              (std::vector<std::string>{"Intel Corporation CoffeeLake-S GT2 [UHD Graphics 630]",
                                        "NVIDIA Corporation GP107 [GeForce GTX 1050 Ti]",
                                        "PCI device 1234:1111", "Intel Corporation device 9999"}));
    // A missing devices directory yields an empty list, not an error.
    EXPECT_TRUE(manager::VideoAdaptersFrom(dir.path() + "/missing", "").empty());
}

// The list the system ships names real adapters, the machine's own included.
TEST(SystemInfoTest, TheSystemsPciListNamesTheAdapters) {
    // The system's own id list must name a virtio GPU and an NVIDIA card.
    ASSERT_TRUE(fs::is_regular_file(manager::PciIdsFile())) << "package pci.ids is missing";
    TempDir dir;
    const std::string devices = dir.path() + "/devices/";
    const std::vector<std::array<const char*, 3>> adapters = {{"0000:00:02.0", "0x1af4", "0x1050"},
                                                              {"0000:01:00.0", "0x10de", "0x1c82"}};
    for (const auto& [slot, vendor, id] : adapters) {
        fs::create_directories(devices + slot);
        WriteFile(devices + slot + "/class", "0x030000\n");
        WriteFile(devices + slot + "/vendor", std::string(vendor) + "\n");
        WriteFile(devices + slot + "/device", std::string(id) + "\n");
    }
    EXPECT_EQ(manager::VideoAdaptersFrom(devices, manager::PciIdsFile()),
              (std::vector<std::string>{"Red Hat, Inc. Virtio 1.0 GPU",
                                        "NVIDIA Corporation GP107 [GeForce GTX 1050 Ti]"}));
    // No adapter on this machine may fall back to the "PCI device " form, so every real adapter
    // must be found in the system list.
    std::vector<std::string> own;
    manager::GetVideoAdapters(own);
    for (const std::string& adapter : own) {
        EXPECT_NE(adapter.rfind("PCI device ", 0), 0u) << adapter;
    }
}

// Only dln_hub is installed, so it is the only program with a version. English is set so the
// dialog texts compare literally.
class VersionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        box.InstallPrograms({"dln_hub"});
        settings::SetLanguage("english");
    }
    Sandbox box;
};

// The order is fixed, and programs that are absent keep their line with an empty version.
TEST_F(VersionsTest, ListHoldsEveryProgramInOrderAndMissingOnesWithoutVersion) {
    const std::vector<std::string> lines = manager::FillVersionList();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "dln_hub: 1.4.53.143", "kit_deploy: ", "kit_revert: ", "spw: ",
                         "InfoPacker: ", "quill_pad: ", "sg_builder: ", "tagforge: "}));
    // A path under utils reports the base name without ".exe", with an empty version because the
    // file is absent.
    EXPECT_EQ(manager::GetVersionLine(box.manager() + "utils/TagMint/tagforge.exe"), "tagforge: ");
}

TEST_F(VersionsTest, DialogListsTheVersionsAnewAtEveryShowingAndCloses) {
    EnsureApplication();
    manager::TVersionFrm form;
    form.ApplyLanguage();
    EXPECT_EQ(form.windowTitle().toStdString(), "File Versions");
    EXPECT_EQ(form.CloseBtn->text().toStdString(), "Close");
    EXPECT_TRUE(form.CloseBtn->isDefault());
    form.show();
    ASSERT_EQ(form.VersionsList->count(), 8);
    EXPECT_EQ(form.VersionsList->item(0)->text().toStdString(), "dln_hub: 1.4.53.143");
    EXPECT_EQ(form.VersionsList->item(1)->text().toStdString(), "kit_deploy: ");
    form.CloseBtn->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);

    // Copying dln_hub over kit_deploy's location makes kit_deploy report a version at the next
    // show. This proves the list is rebuilt on each show and not once at construction.
    fs::copy_file(box.manager() + "dln_hub", box.manager() + "kit_deploy");
    form.show();
    ASSERT_EQ(form.VersionsList->count(), 8);
    EXPECT_EQ(form.VersionsList->item(1)->text().toStdString(), "kit_deploy: 1.4.53.143");
    form.hide();
}

} // namespace
} // namespace dln::test
