#pragma once
// What the versions dialog and the exported list report on the installation
// and the computer: one line per program file of the manager, and one line
// each for the operating system, processor and memory, one per display adapter.

#include <cstdint>
#include <string>
#include <vector>

namespace dln::manager {

// The manager's program files and the editors shipped with it, relative to the
// manager folder, in the order the versions list shows them.
const std::vector<std::string>& VersionFiles();

// The file name without folder and extension, ": ", and its FileVersion (empty
// for a missing file or one without a version; "messages" 60 when reading fails).
std::string GetVersionLine(const std::string& file);
// One GetVersionLine per file of VersionFiles, in the manager folder.
std::vector<std::string> FillVersionList();

// "<MiB, two decimals, shortest form> Mb (<bytes> byte)"; the count is 64-bit,
// so machines with more than 4 GiB are reported truly.
std::string MemoryText(std::uint64_t bytes);
std::string GetMemoryDescription();

// name [+ " " + service pack] + " (build: " + build + ") x" + bits + "-bit"
std::string OSDescriptionText(const std::string& name, const std::string& service_pack,
                              const std::string& build, const std::string& bits);
// The distribution's PRETTY_NAME from os-release, the kernel release as the
// build, the machine's word size; "UNKNOWN" when none of it can be read.
std::string GetOSDescription();

// The processor's brand text (its vendor text without one) and " <MHz> MHz"
// measured with the time-stamp counter over half a second.
std::string GetCPUDescription();

// One line per PCI display-class device (class 0x03) under pci_devices (the
// sysfs folder), named from the pci.ids file when it knows the device.
std::vector<std::string> VideoAdaptersFrom(const std::string& pci_devices,
                                           const std::string& pci_ids);
// The PCI id list of the system (Debian package pci.ids, or hwdata's copy).
std::string PciIdsFile();
void GetVideoAdapters(std::vector<std::string>& list);

} // namespace dln::manager
