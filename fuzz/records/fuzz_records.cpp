// Both mod records from any bytes: read from a file of any length, every
// field read, every field written with what was read (and with the fuzzed
// texts), written to a file and read back unchanged.

#include "common/records.h"
#include "fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

using dln::RecordError;
using dln::TInstalledModRecord;
using dln::TPackageConfig;
using dln::fuzz::require;

// Sets every text field to what it reads: the bytes stay as they were.
void rewrite_fields(TPackageConfig& config) {
    const TPackageConfig before = config;
    config.SetVersionMajor(config.VersionMajor());
    config.SetVersionMinor(config.VersionMinor());
    config.SetAuthor(config.Author());
    config.SetModName(config.ModName());
    config.SetComments(config.Comments());
    config.SetModID(config.ModID());
    config.SetMinManagerBuild(config.MinManagerBuild());
    config.SetMaxManagerBuild(config.MaxManagerBuild());
    // The length byte may claim more than the field holds: a read gives the
    // field's capacity, and writing that back sets the length to it.
    const bool texts_within = config.Author().size() <= TPackageConfig::kAuthorCapacity;
    require(texts_within, "a text never reads past its field");
    if (before.Bytes()[8] <= TPackageConfig::kAuthorCapacity &&
        before.Bytes()[159] <= TPackageConfig::kModNameCapacity &&
        before.Bytes()[310] <= TPackageConfig::kCommentsCapacity &&
        before.Bytes()[566] <= TPackageConfig::kModIDCapacity) {
        require(config == before, "writing what was read changes no byte");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string dir = dln::fuzz::sandbox().root;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::span<const std::uint8_t> input(data, size);

    const std::string package_file = dln::fuzz::put_file(dir + "config.spcnf", bytes);
    TPackageConfig config = dln::ReadPackageConfig(package_file);
    require(config == TPackageConfig(TPackageConfig::RawRecord::FromBytes(input)),
            "a record file reads as its first bytes");
    (void)config.Uninstallable();
    rewrite_fields(config);
    dln::WritePackageConfig(dir + "written.spcnf", config);
    require(dln::ReadPackageConfig(dir + "written.spcnf") == config,
            "a written package record reads back");

    const std::string record_file = dln::fuzz::put_file(dir + "mod.uncnf", bytes);
    TInstalledModRecord record = dln::ReadInstalledModRecord(record_file);
    TPackageConfig inner = record.Config();
    rewrite_fields(inner);
    record.SetConfig(inner);
    require(record.Config() == inner, "the package record inside reads back");
    const std::string support = record.SupportURL(), update = record.UpdateURL(),
                      license = record.LicenseFile(), readme = record.ReadmeFile();
    // Texts longer than a field are cut, never refused.
    record.SetAboutModInfo(support + bytes, update, license + license, readme);
    require(record.SupportURL() == (support + bytes).substr(0, 255), "a long text is cut");
    require(record.LicenseFile() == (license + license).substr(0, 255), "a long text is cut");
    record.SetInstallDate(record.InstallDate());
    dln::WriteInstalledModRecord(dir + "written.uncnf", record);
    require(dln::ReadInstalledModRecord(dir + "written.uncnf") == record,
            "a written installed-mod record reads back");

    // The fuzzed bytes as texts: refused when too long, else stored exactly.
    TPackageConfig made;
    for (std::size_t cut : {std::size_t{14}, std::size_t{150}, std::size_t{255}, size}) {
        const std::string text = bytes.substr(0, cut);
        try {
            made.SetModID(text);
            require(text.size() <= TPackageConfig::kModIDCapacity && made.ModID() == text,
                    "a fitting text is stored exactly");
        } catch (const RecordError&) {
            require(text.size() > TPackageConfig::kModIDCapacity, "only a long text is refused");
        }
        try {
            made.SetComments(text);
            require(made.Comments() == text, "a fitting text is stored exactly");
        } catch (const RecordError&) {
            require(text.size() > TPackageConfig::kCommentsCapacity, "only a long text is refused");
        }
    }
    return 0;
}
