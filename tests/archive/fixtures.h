#pragma once
// Folder trees for the archive tests: made from a table, compared byte for byte.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace dln::test {

// Password of the archives the tests make themselves (never a built-in one).
inline constexpr const char* kTestPassword = "test-only-pw";

// Relative path -> content; a path ending in '/' is an (empty) folder.
using TreeSpec = std::map<std::string, std::string>;

void MakeTree(const std::filesystem::path& root, const TreeSpec& spec);

// Relative path -> content for files, "<folder>" for folders, "<link>" for
// links (never followed), "<other>" for anything else.
using TreeSnapshot = std::map<std::string, std::string>;
TreeSnapshot Snapshot(const std::filesystem::path& root);

// Bytes that do not compress (a fixed-seed generator).
std::string NoiseBytes(std::size_t size, std::uint32_t seed = 1);

// Runs the 7z command; answers its exit status (output kept for messages).
int SevenZip(const std::vector<std::string>& args, std::string* output = nullptr);

} // namespace dln::test
