/*
 * Gives a user a writable manager folder that mirrors the installed copy through symbolic links.
 * PrepareManagerFolder resolves the folder and checks whether the registry already names it, then
 * hands it to LayOutManagerFolder unless it is the installed copy itself. That function creates
 * the writable folders and walks the copy, making missing folders and linking each file the user's
 * folder lacks. RemoveStaleLinks then drops links into the copy whose targets are gone. Every
 * failure becomes a FirstRunError through Fail, and the folder is written to the registry last,
 * only when none was named.
 */
#include "first_run.h"

#include "common/environment.h"
#include "platform/registry.h"

#include <algorithm>
#include <system_error>
#include <vector>

namespace dln::desktop {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
    throw FirstRunError(what + " " + path.string() + ": " + ec.message());
}

void MakeFolder(const fs::path& path) {
    std::error_code ec;
    fs::create_directories(path, ec);
    if (ec || !fs::is_directory(path)) {
        Fail("cannot create the folder", path,
             ec ? ec : std::make_error_code(std::errc::not_a_directory));
    }
}

// Compares whole path components without touching the disk: folder /opt/dln holds /opt/dln/a, but
// not /opt/dlnx, whose second component differs.
bool IsInside(const fs::path& path, const fs::path& folder) {
    auto [end, ignored] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

// Links the user's folder holds into shipped whose target no longer exists, in
// the folders that mirror shipped ones (never below backups or records).
int RemoveStaleLinks(const fs::path& shipped, const fs::path& folder, const fs::path& relative) {
    int removed = 0;
    std::error_code ec;
    std::vector<fs::path> entries;
    // Entries are gathered before any removal so deleting does not disturb the iteration. An
    // unreadable folder yields no entries.
    for (const auto& entry : fs::directory_iterator(folder / relative, ec)) {
        entries.push_back(entry.path());
    }
    for (const fs::path& path : entries) {
        const fs::path rel = relative / path.filename();
        if (fs::is_symlink(fs::symlink_status(path, ec))) {
            fs::path target = fs::read_symlink(path, ec);
            if (!ec && IsInside(target, shipped) && !fs::exists(target, ec)) {
                if (!fs::remove(path, ec)) {
                    Fail("cannot remove the stale link", path, ec);
                }
                ++removed;
            }
        } else if (fs::is_directory(fs::symlink_status(path, ec)) &&
                   fs::is_directory(shipped / rel, ec)) {
            removed += RemoveStaleLinks(shipped, folder, rel);
        }
    }
    return removed;
}

} // namespace

LayoutResult LayOutManagerFolder(const fs::path& shipped_in, const fs::path& folder,
                                 const std::string& skip_name) {
    std::error_code ec;
    // Canonical form makes every link target an absolute path under this exact prefix, which
    // IsInside later matches when it looks for stale links.
    const fs::path shipped = fs::canonical(shipped_in, ec);
    if (ec || !fs::is_directory(shipped)) {
        Fail("the installed copy is missing:", shipped_in, ec);
    }
    MakeFolder(folder);
    for (const char* sub : kManagerWritableFolders) {
        MakeFolder(folder / sub);
    }

    LayoutResult result;
    auto it = fs::recursive_directory_iterator(shipped, ec);
    if (ec) {
        Fail("cannot read", shipped, ec);
    }
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) {
            Fail("cannot read", shipped, ec);
        }
        const fs::path rel = it->path().lexically_relative(shipped);
        // Skips the named entry only at the top level, so a deeper file of the same name is still
        // linked.
        if (it.depth() == 0 && !skip_name.empty() && rel == skip_name) {
            continue;
        }
        const fs::path target = folder / rel;
        if (it->is_directory(ec)) {
            // A link or file already at this name is left in place, and only a missing folder is
            // created.
            if (!fs::is_symlink(fs::symlink_status(target, ec)) && !fs::exists(target, ec)) {
                MakeFolder(target);
            }
            continue;
        }
        // symlink_status counts a dangling link as present, so it is not replaced here.
        // RemoveStaleLinks handles it after the walk.
        if (fs::exists(fs::symlink_status(target, ec))) {
            continue; // the user's own file, or a link made before
        }
        fs::create_symlink(it->path(), target, ec);
        if (ec == std::errc::file_exists) {
            continue; // a second start at the same moment made it
        }
        if (ec) {
            Fail("cannot link", target, ec);
        }
        ++result.linked;
    }
    // Runs after the walk, so links made just now point at files that exist and are kept.
    result.removed = RemoveStaleLinks(shipped, folder, {});
    return result;
}

std::string PrepareManagerFolder(const fs::path& shipped, const std::string& skip_name) {
    platform::RegistryStore registry;
    // Checked before the layout so that afterwards the folder is recorded only when the registry
    // had no entry.
    const bool named =
        registry.read_string(platform::RootKey::LocalMachine, kManagerKey, "dir").has_value();
    const std::string folder = GetDLN_SMPath();
    std::error_code ec;
    // If folder does not exist yet, equivalent reports an error and returns false, and the layout
    // proceeds.
    if (fs::equivalent(folder, shipped, ec)) {
        return folder; // the registry names the shipped copy itself: nothing to lay out
    }
    LayOutManagerFolder(shipped, folder, skip_name);
    if (!named) {
        try {
            registry.write_string(platform::RootKey::LocalMachine, kManagerKey, "dir", folder);
        } catch (const platform::RegistryError& e) {
            throw FirstRunError(std::string("cannot record the manager folder: ") + e.what());
        }
    }
    return folder;
}

} // namespace dln::desktop
