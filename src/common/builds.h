#pragma once
// Build numbers: the number after the last separator of a file's FileVersion.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dln {

enum class BuildSeparators { Dot, DotOrComma };

class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string GetFileVersionString(const std::string& file);
// The integer after the last separator (all of the text without one).
std::optional<int> BuildFromVersion(std::string_view version, BuildSeparators separators);
// -1 when the file has no version or its last part is not an integer.
int GetFileBuild(const std::string& file, BuildSeparators separators);
// Updater and patch installer: a build that is not an integer is an error.
int GetFileBuildStrict(const std::string& file);
// lowest/highest -1 = open bound.
bool CheckFileBuild(const std::string& file, BuildSeparators separators, int lowest, int highest);
// The range rule on its own, for a build already known.
bool BuildInRange(int build, int lowest, int highest);

} // namespace dln
