/*
 * Implements the typed field accessors of the raw mod records and their whole-file reading and
 * writing. Integers and doubles are assembled byte by byte in little-endian order, whatever the
 * host byte order; texts are a length byte followed by their bytes. Only the two record sizes used
 * by TPackageConfig and TInstalledModRecord are instantiated.
 */
#include "common/records.h"

#include "platform/files.h"

#include <algorithm>
#include <cstring>

namespace dln {

template <std::size_t Size> std::int32_t RawRecord<Size>::GetInt32(std::size_t at) const {
    std::uint32_t v = 0;
    // Built from the highest byte down; bytes 01 00 00 00 give 1.
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | bytes_[at + static_cast<std::size_t>(i)];
    }
    return static_cast<std::int32_t>(v);
}

template <std::size_t Size> void RawRecord<Size>::SetInt32(std::size_t at, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        // Lowest byte first: 1 is stored as 01 00 00 00.
        bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

template <std::size_t Size>
std::string RawRecord<Size>::GetText(std::size_t at, std::size_t capacity) const {
    // A length byte beyond the field (a damaged record) is read as the whole field.
    std::size_t length = std::min<std::size_t>(bytes_[at], capacity);
    return std::string(reinterpret_cast<const char*>(&bytes_[at + 1]), length);
}

template <std::size_t Size>
void RawRecord<Size>::SetText(std::size_t at, std::size_t capacity, std::string_view text) {
    if (text.size() > capacity) {
        throw RecordError("text of " + std::to_string(text.size()) +
                          " bytes does not fit a field of " + std::to_string(capacity) + " bytes");
    }
    // The size check comes first, so a refused text leaves the field unchanged.
    SetTextCut(at, capacity, text);
}

template <std::size_t Size>
void RawRecord<Size>::SetTextCut(std::size_t at, std::size_t capacity, std::string_view text) {
    std::size_t length = std::min(text.size(), capacity);
    // Every capacity used is at most 255, so the length fits the byte; bytes past the new length
    // keep their old contents.
    bytes_[at] = static_cast<std::uint8_t>(length);
    std::memcpy(&bytes_[at + 1], text.data(), length);
}

template <std::size_t Size> double RawRecord<Size>::GetDouble(std::size_t at) const {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) {
        v = (v << 8) | bytes_[at + static_cast<std::size_t>(i)];
    }
    double d;
    // The 64 bits are copied into the double unchanged, not converted as a number.
    std::memcpy(&d, &v, sizeof d);
    return d;
}

template <std::size_t Size> void RawRecord<Size>::SetDouble(std::size_t at, double value) {
    std::uint64_t v;
    std::memcpy(&v, &value, sizeof v);
    for (std::size_t i = 0; i < 8; ++i) {
        bytes_[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}

// The member definitions live only in this file, so only these two sizes can be used.
template class RawRecord<592>;
template class RawRecord<1624>;

TPackageConfig TInstalledModRecord::Config() const {
    // The first 592 bytes are the embedded package config; a copy is returned, so changes to it
    // need SetConfig.
    return TPackageConfig(RawRecord<592>::FromBytes(std::span(bytes_).first(592)));
}

void TInstalledModRecord::SetConfig(const TPackageConfig& config) {
    // Overwrites only the first 592 bytes; the fields after them stay as they were.
    std::copy(config.Bytes().begin(), config.Bytes().end(), bytes_.begin());
}

void TInstalledModRecord::SetAboutModInfo(std::string_view support_url, std::string_view update_url,
                                          std::string_view license_file,
                                          std::string_view readme_file) {
    // Each text field takes 256 bytes, a length byte plus 255, hence offsets 592, 848, 1104 and
    // 1360.
    SetTextCut(592, kTextCapacity, support_url);
    SetTextCut(848, kTextCapacity, update_url);
    SetTextCut(1104, kTextCapacity, license_file);
    SetTextCut(1360, kTextCapacity, readme_file);
}

namespace {

template <class Record> Record read_record(const std::filesystem::path& file) {
    // A file that cannot be read counts as empty, giving an all-zero record; bytes beyond the
    // record size are ignored.
    std::string data = platform::read_file(file).value_or(std::string());
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    return Record(Record::FromBytes(bytes));
}

template <class Record> void write_record(const std::filesystem::path& file, const Record& record) {
    try {
        platform::write_file_atomic(
            file, std::string_view(reinterpret_cast<const char*>(record.Bytes().data()),
                                   record.Bytes().size()));
    } catch (const platform::FileError& e) {
        // Platform file errors become RecordError, the error the write functions declare.
        throw RecordError(e.what());
    }
}

} // namespace

TPackageConfig ReadPackageConfig(const std::filesystem::path& file) {
    return read_record<TPackageConfig>(file);
}

TInstalledModRecord ReadInstalledModRecord(const std::filesystem::path& file) {
    return read_record<TInstalledModRecord>(file);
}

void WritePackageConfig(const std::filesystem::path& file, const TPackageConfig& config) {
    write_record(file, config);
}

void WriteInstalledModRecord(const std::filesystem::path& file, const TInstalledModRecord& record) {
    write_record(file, record);
}

} // namespace dln
