/*
 * Gathers the lines of the versions report: one version line per listed program file, then texts
 * for the operating system (os-release and uname), the processor (CPUID and a timed time-stamp
 * counter read on x86), the memory (sysinfo) and each PCI display adapter found in sysfs and named
 * from pci.ids. Most readers fall back to a fixed text or an empty result when a call or file
 * fails. The frequency measurement blocks the caller for over half a second.
 */
#include "manager/system_info.h"

#include "common/builds.h"
#include "common/environment.h"
#include "common/language.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#endif

namespace dln::manager {

namespace fs = std::filesystem;

const std::vector<std::string>& VersionFiles() {
    static const std::vector<std::string> files = {
        std::string("dln_hub") + kExeSuffix,
        std::string("kit_deploy") + kExeSuffix,
        std::string("kit_revert") + kExeSuffix,
        std::string("utils/SpecWriter/spw") + kExeSuffix,
        std::string("utils/InfoPacker/InfoPacker") + kExeSuffix,
        std::string("utils/quill_pad/quill_pad") + kExeSuffix,
        std::string("utils/step_guide/sg_builder") + kExeSuffix,
        std::string("utils/TagMint/tagforge") + kExeSuffix,
    };
    return files;
}

std::string GetVersionLine(const std::string& file) {
    std::string version;
    try {
        // Any std::exception from the version reader becomes message 60, so one unreadable file
        // does not stop the list.
        version = GetFileVersionString(file);
    } catch (const std::exception&) {
        version = GetMessageString(60);
    }
    // stem drops folder and extension, e.g. "/m/utils/SpecWriter/spw.exe" gives "spw: " followed
    // by the version.
    return fs::path(file).stem().string() + ": " + version;
}

std::vector<std::string> FillVersionList() {
    const std::string folder = GetDLN_SMPath();
    std::vector<std::string> lines;
    for (const std::string& file : VersionFiles()) {
        // Folder and relative name are joined with no separator, so the folder text must already
        // end with one.
        lines.push_back(GetVersionLine(folder + file));
    }
    return lines;
}

std::string MemoryText(std::uint64_t bytes) {
    // Rounds to two decimals of MiB, then cuts trailing zeros and a bare point: 1572864 bytes
    // gives "1.50", then "1.5 Mb (1572864 byte)"; 1073741824 gives "1024.00", then "1024"; zero
    // gives "0".
    const double mib = std::round(static_cast<double>(bytes) / 1048576.0 * 100.0) / 100.0;
    char number[64];
    std::snprintf(number, sizeof number, "%.2f", mib);
    std::string text = number;
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text + " Mb (" + std::to_string(bytes) + " byte)";
}

std::string GetMemoryDescription() {
    struct sysinfo info {};
    if (sysinfo(&info) != 0) {
        return MemoryText(0);
    }
    // totalram counts mem_unit-sized units; the product is taken in 64 bits so large totals do not
    // wrap.
    return MemoryText(static_cast<std::uint64_t>(info.totalram) * info.mem_unit);
}

std::string OSDescriptionText(const std::string& name, const std::string& service_pack,
                              const std::string& build, const std::string& bits) {
    std::string text = name;
    if (!service_pack.empty()) {
        text += " " + service_pack;
    }
    return text + " (build: " + build + ") x" + bits + "-bit";
}

namespace {

std::string OsReleaseName() {
    // The first file holding a PRETTY_NAME line wins; a missing file reads nothing and the next
    // one is tried.
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind("PRETTY_NAME=", 0) != 0) {
                continue;
            }
            // 12 is the length of "PRETTY_NAME="; one pair of matching quotes is removed, so
            // PRETTY_NAME="Foo 1" gives Foo 1.
            std::string value = line.substr(12);
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front()) {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
    }
    return "Linux";
}

} // namespace

std::string GetOSDescription() {
    struct utsname names {};
    if (uname(&names) != 0) {
        return "UNKNOWN";
    }
    const std::string machine = names.machine;
    // Only these machine names count as 64-bit; any other, such as i686 or armv7l, is reported as
    // 32.
    const bool wide = machine == "x86_64" || machine == "aarch64" || machine == "ppc64le" ||
                      machine == "s390x" || machine == "riscv64";
    return OSDescriptionText(OsReleaseName(), "", names.release, wide ? "64" : "32");
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Appends the register's four bytes low byte first, the order in which CPUID packs its text.
void AppendRegister(std::string& text, unsigned value) {
    for (int i = 0; i < 4; ++i) {
        text += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}
#endif

// Ticks of the time-stamp counter over half a second, in MHz. The whole 64-bit
// difference is used: a 32-bit one wraps on processors above 8.6 GHz.
double MeasureCPUFrequency() {
#if defined(__x86_64__) || defined(__i386__)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const unsigned long long start = __rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const unsigned long long end = __rdtsc();
    // Ticks per microsecond over the 500 ms: 1.5e9 ticks give 1.5e9 / 500000 = 3000 MHz.
    return static_cast<double>(end - start) / 500000.0;
#else
    return 0;
#endif
}

} // namespace

std::string GetCPUDescription() {
    std::string name;
#if defined(__x86_64__) || defined(__i386__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid(0, &a, &b, &c, &d)) {
        AppendRegister(name, b);
        AppendRegister(name, d);
        AppendRegister(name, c);
    }
    // Leaves 0x80000002 to 0x80000004 hold the 48-byte brand text; when present it replaces the
    // vendor text.
    if (__get_cpuid_max(0x80000000, nullptr) >= 0x80000004) {
        std::string brand;
        for (unsigned leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
            __get_cpuid(leaf, &a, &b, &c, &d);
            for (unsigned value : {a, b, c, d}) {
                AppendRegister(brand, value);
            }
        }
        // The brand is padded with zero bytes, which have no place in a text line.
        brand.erase(std::find(brand.begin(), brand.end(), '\0'), brand.end());
        name = brand;
    }
#endif
    char clock[64];
    // On other processors the name stays empty and the clock reads 0.00 MHz.
    std::snprintf(clock, sizeof clock, " %.2f MHz", MeasureCPUFrequency());
    return name + clock;
}

namespace {

std::string ReadFirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// "vendor device" from pci.ids; vendor lines start in column 0, device lines
// after one tab.
std::string PciName(const std::string& pci_ids, const std::string& vendor,
                    const std::string& device) {
    std::ifstream in(pci_ids);
    std::string line, vendor_name;
    bool in_vendor = false;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        // A line starting in column 0 is a vendor; once the wanted vendor's block has begun, the
        // next vendor line ends the search.
        if (line[0] != '\t') {
            if (in_vendor) {
                break;
            }
            // Vendor lines are four hex digits, two spaces and the name, so "abcd  Maker" gives
            // vendor_name "Maker".
            if (line.size() > 6 && line.compare(0, 4, vendor) == 0 && line[4] == ' ') {
                in_vendor = true;
                vendor_name = line.substr(6);
            }
        } else if (in_vendor && line.size() > 7 && line[1] != '\t' &&
                   line.compare(1, 4, device) == 0 && line[5] == ' ') {
            // Reached only for one-tab device lines, e.g. a tab, "ef01", two spaces and "Name"
            // give "Maker Name"; two-tab subsystem lines fail the line[1] test.
            return vendor_name + " " + line.substr(7);
        }
    }
    if (in_vendor) {
        return vendor_name + " device " + device;
    }
    return "PCI device " + vendor + ":" + device;
}

std::string HexId(const fs::path& file) {
    std::string id = ReadFirstLine(file);
    // sysfs writes ids as 0x-prefixed hex; the prefix is cut and the letters lowered to match
    // pci.ids, so 0xABCD gives abcd.
    if (id.rfind("0x", 0) == 0) {
        id = id.substr(2);
    }
    std::transform(id.begin(), id.end(), id.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return id;
}

} // namespace

std::vector<std::string> VideoAdaptersFrom(const std::string& pci_devices,
                                           const std::string& pci_ids) {
    std::vector<fs::path> devices;
    std::error_code error;
    // A directory error ends the scan quietly, so an unreadable folder gives an empty or partial
    // list.
    for (fs::directory_iterator it(pci_devices, error), end; !error && it != end;
         it.increment(error)) {
        devices.push_back(it->path());
    }
    // Sorted by path so adapters come out in device-address order, not directory order.
    std::sort(devices.begin(), devices.end());
    std::vector<std::string> adapters;
    for (const fs::path& device : devices) {
        // Only class ids starting with 0x03, the display class, are kept, e.g. 0x030000.
        if (ReadFirstLine(device / "class").rfind("0x03", 0) != 0) {
            continue;
        }
        adapters.push_back(PciName(pci_ids, HexId(device / "vendor"), HexId(device / "device")));
    }
    return adapters;
}

std::string PciIdsFile() {
    const std::string ids = "/usr/share/misc/pci.ids";
    // The second path is returned unchecked; if it is missing too, PciName finds no names and
    // falls back to the raw ids.
    return fs::exists(ids) ? ids : "/usr/share/hwdata/pci.ids";
}

void GetVideoAdapters(std::vector<std::string>& list) {
    for (std::string& adapter : VideoAdaptersFrom("/sys/bus/pci/devices", PciIdsFile())) {
        list.push_back(std::move(adapter));
    }
}

} // namespace dln::manager
