/*
 * Helpers that build a folder tree from a path-to-content table, read a tree back into the same
 * kind of map, make reproducible random bytes, and run the 7z command. MakeTree and Snapshot both
 * use relative '/'-separated keys, so a tree made from a spec snapshots back to that spec plus
 * '<folder>' entries for its parent folders.
 */
#include "archive/fixtures.h"

#include "testkit/testkit.h"

#include <fstream>
#include <stdexcept>

namespace dln::test {

namespace fs = std::filesystem;

void MakeTree(const fs::path& root, const TreeSpec& spec) {
    fs::create_directories(root);
    for (const auto& [path, content] : spec) {
        // A trailing '/' marks a folder entry, and its content is ignored.
        if (!path.empty() && path.back() == '/') {
            fs::create_directories(root / path);
            continue;
        }
        // Parents are made first, so nested keys need no folder entries of their own; trunc
        // replaces any existing file.
        fs::create_directories((root / path).parent_path());
        std::ofstream out(root / path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out) {
            throw std::runtime_error("cannot write fixture " + path);
        }
    }
}

TreeSnapshot Snapshot(const fs::path& root) {
    TreeSnapshot snapshot;
    // Uses symlink_status, so a dangling link as root still counts as existing; a missing root
    // gives an empty snapshot.
    if (!fs::exists(fs::symlink_status(root))) {
        return snapshot;
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const std::string rel = fs::relative(it->path(), root).generic_string();
        const auto status = fs::symlink_status(it->path());
        if (fs::is_symlink(status)) {
            snapshot[rel] = "<link>";
        } else if (fs::is_directory(status)) {
            snapshot[rel] = "<folder>";
        } else if (fs::is_regular_file(status)) {
            snapshot[rel] = ReadFile(it->path().string());
        } else {
            snapshot[rel] = "<other>";
        }
    }
    return snapshot;
}

std::string NoiseBytes(std::size_t size, std::uint32_t seed) {
    std::string out(size, '\0');
    // The +1 keeps seed 0 from a zero state, which the xorshift steps below would never leave.
    std::uint64_t x = 0x9E3779B97F4A7C15ull * (seed + 1);
    for (std::size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        out[i] = static_cast<char>(x >> 24);
    }
    return out;
}

int SevenZip(const std::vector<std::string>& args, std::string* output) {
    const RunResult result = RunProgram("/usr/bin/7z", args);
    // Stdout then stderr, joined for failure messages.
    if (output) {
        *output = result.out + result.err;
    }
    return result.status;
}

} // namespace dln::test
