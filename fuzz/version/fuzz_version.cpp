// The file-version reader on any bytes (PE32, PE32+ and ELF seeds): an answer
// or nullopt, never a read past the file.

#include "fuzz_support.h"
#include "platform/file_version.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file =
        dln::fuzz::put_file(dln::fuzz::sandbox().root + "program.exe",
                            std::string_view(reinterpret_cast<const char*>(data), size));
    std::optional<dln::platform::VersionInfo> info = dln::platform::read_version_info(file);
    const std::string version = dln::platform::read_file_version(file);
    dln::fuzz::require(version == (info ? info->get("FileVersion") : std::string()),
                       "the FileVersion is the record's entry");
    if (info) {
        for (const auto& [key, value] : info->strings) {
            (void)info->get(key);
            dln::fuzz::require(key.size() + value.size() <= size * 2 + 2,
                               "no text longer than the file");
        }
    }
    return 0;
}
