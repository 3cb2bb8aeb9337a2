/*
 * Reads a file's version text and derives an integer build number from its last separated part, in
 * lenient, strict and range-checking forms.
 */
#include "common/builds.h"

#include "common/text.h"
#include "platform/file_version.h"

#include <optional>

namespace dln {

std::optional<int> BuildFromVersion(std::string_view version, BuildSeparators separators) {
    const char* set = separators == BuildSeparators::Dot ? "." : ".,";
    // Example: "1.0.7" gives "7". With no separator, the whole text is parsed.
    std::size_t last = version.find_last_of(set);
    return TryStrToInt(last == std::string_view::npos ? version : version.substr(last + 1));
}

std::string GetFileVersionString(const std::string& file) {
    return platform::read_file_version(file);
}

int GetFileBuild(const std::string& file, BuildSeparators separators) {
    // Any parse failure, including an empty version, becomes -1.
    return BuildFromVersion(GetFileVersionString(file), separators).value_or(-1);
}

int GetFileBuildStrict(const std::string& file) {
    std::string version = GetFileVersionString(file);
    if (auto build = BuildFromVersion(version, BuildSeparators::Dot)) {
        return *build;
    }
    throw BuildError("\"" + version + "\" is not a valid build number of " + file);
}

bool BuildInRange(int build, int lowest, int highest) {
    if (lowest == -1) {
        // A -1 bound is replaced by the build itself so that it always passes. Example: lowest -1,
        // highest 10 and build 12 become 12 <= 12 && 12 <= 10, which is false.
        lowest = build;
    }
    if (highest == -1) {
        highest = build;
    }
    if (lowest == highest) {
        return build == lowest;
    }
    return lowest <= build && build <= highest;
}

bool CheckFileBuild(const std::string& file, BuildSeparators separators, int lowest, int highest) {
    return BuildInRange(GetFileBuild(file, separators), lowest, highest);
}

} // namespace dln
