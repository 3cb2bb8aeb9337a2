#pragma once
// The two raw mod records, kept as their exact bytes: every accessor reads or
// writes its field in place (little-endian), so bytes behind a text's length
// and the alignment gap survive a read-modify-write unchanged.
//
// TPackageConfig (592 bytes, "system/config.spcnf" inside a package):
//   0 VersionMajor int32 | 4 VersionMinor int32 | 8 Author string[150]
//   159 ModName string[150] | 310 Comments string[255] | 566 ModID string[14]
//   581 Uninstallable boolean | 582 gap (2) | 584 MinManagerBuild int32
//   588 MaxManagerBuild int32
// TInstalledModRecord (1624 bytes, "installed/configs/<ModID>.uncnf"):
//   0 Config TPackageConfig | 592 SupportURL string[255] | 848 UpdateURL string[255]
//   1104 LicenseFile string[255] | 1360 ReadmeFile string[255] | 1616 InstallDate double

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dln {

class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A fixed block of bytes with typed little-endian fields at fixed offsets.
template <std::size_t Size> class RawRecord {
public:
    static constexpr std::size_t kSize = Size;
    RawRecord() { bytes_.fill(0); }

    // A shorter input fills the record as far as it goes; the rest stays zero.
    static RawRecord FromBytes(std::span<const std::uint8_t> data) {
        RawRecord r;
        std::copy_n(data.begin(), std::min(data.size(), Size), r.bytes_.begin());
        return r;
    }
    const std::array<std::uint8_t, Size>& Bytes() const { return bytes_; }
    std::array<std::uint8_t, Size>& Bytes() { return bytes_; }
    bool operator==(const RawRecord&) const = default;

protected:
    std::int32_t GetInt32(std::size_t at) const;
    void SetInt32(std::size_t at, std::int32_t value);
    // string[capacity]: length byte, then up to capacity bytes.
    std::string GetText(std::size_t at, std::size_t capacity) const;
    // Throws RecordError when the text is longer than the field.
    void SetText(std::size_t at, std::size_t capacity, std::string_view text);
    // Stores the first `capacity` bytes of text.
    void SetTextCut(std::size_t at, std::size_t capacity, std::string_view text);
    double GetDouble(std::size_t at) const;
    void SetDouble(std::size_t at, double value);

    std::array<std::uint8_t, Size> bytes_;
};

class TPackageConfig : public RawRecord<592> {
public:
    static constexpr std::size_t kAuthorCapacity = 150, kModNameCapacity = 150,
                                 kCommentsCapacity = 255, kModIDCapacity = 14;
    TPackageConfig() = default;
    TPackageConfig(const RawRecord<592>& raw) : RawRecord<592>(raw) {}

    std::int32_t VersionMajor() const { return GetInt32(0); }
    std::int32_t VersionMinor() const { return GetInt32(4); }
    std::string Author() const { return GetText(8, kAuthorCapacity); }
    std::string ModName() const { return GetText(159, kModNameCapacity); }
    std::string Comments() const { return GetText(310, kCommentsCapacity); }
    std::string ModID() const { return GetText(566, kModIDCapacity); }
    bool Uninstallable() const { return bytes_[581] != 0; }
    std::int32_t MinManagerBuild() const { return GetInt32(584); }
    std::int32_t MaxManagerBuild() const { return GetInt32(588); }

    void SetVersionMajor(std::int32_t v) { SetInt32(0, v); }
    void SetVersionMinor(std::int32_t v) { SetInt32(4, v); }
    void SetAuthor(std::string_view t) { SetText(8, kAuthorCapacity, t); }
    void SetModName(std::string_view t) { SetText(159, kModNameCapacity, t); }
    void SetComments(std::string_view t) { SetText(310, kCommentsCapacity, t); }
    void SetModID(std::string_view t) { SetText(566, kModIDCapacity, t); }
    void SetUninstallable(bool v) { bytes_[581] = v ? 1 : 0; }
    void SetMinManagerBuild(std::int32_t v) { SetInt32(584, v); }
    void SetMaxManagerBuild(std::int32_t v) { SetInt32(588, v); }
};

class TInstalledModRecord : public RawRecord<1624> {
public:
    static constexpr std::size_t kTextCapacity = 255;
    TInstalledModRecord() = default;
    TInstalledModRecord(const RawRecord<1624>& raw) : RawRecord<1624>(raw) {}

    TPackageConfig Config() const;
    void SetConfig(const TPackageConfig& config);
    std::string SupportURL() const { return GetText(592, kTextCapacity); }
    std::string UpdateURL() const { return GetText(848, kTextCapacity); }
    std::string LicenseFile() const { return GetText(1104, kTextCapacity); }
    std::string ReadmeFile() const { return GetText(1360, kTextCapacity); }
    double InstallDate() const { return GetDouble(1616); }

    // Texts longer than 255 bytes are stored cut to their first 255 bytes.
    void SetAboutModInfo(std::string_view support_url, std::string_view update_url,
                         std::string_view license_file, std::string_view readme_file);
    void SetInstallDate(double date) { SetDouble(1616, date); }
};

// Reads the first record of the file; a missing or short file leaves zeros.
TPackageConfig ReadPackageConfig(const std::filesystem::path& file);
TInstalledModRecord ReadInstalledModRecord(const std::filesystem::path& file);

// Write one record atomically (temporary file, then rename). Throw RecordError.
void WritePackageConfig(const std::filesystem::path& file, const TPackageConfig& config);
void WriteInstalledModRecord(const std::filesystem::path& file, const TInstalledModRecord& record);

} // namespace dln
