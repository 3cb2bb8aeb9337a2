/*
 * Implements self-undoing test helpers. TempDir makes a unique folder under the system temp path,
 * writes files and folders inside it, and deletes the whole tree when destroyed. ScopedEnv saves a
 * variable's earlier value and restores or unsets it in its destructor. slurp reads a file for
 * assertions, and wait_for_file polls for a file's existence. All cleanup happens in destructors,
 * so each object must outlive the code that relies on it.
 */
#include "platform/test_support.h"

#include "platform/files.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace dln::platform::testing {

TempDir::TempDir() {
    // mkdtemp rewrites the trailing six X's in place, so the pattern must be a writable buffer;
    // pattern.data() gives one.
    std::string pattern = (std::filesystem::temp_directory_path() / "dln-platform-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    // Canonical, so tests comparing resolved paths are not fooled by a symlinked /tmp.
    path_ = std::filesystem::canonical(pattern);
}

TempDir::~TempDir() {
    // Every error is collected and dropped, so destruction never throws.
    std::error_code ignored;
    // Read-only folders made by a test must not keep their contents alive.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Permissions are added before the iterator increments, so it can then descend into a
        // folder that was unreadable. Symlinks are skipped so nothing outside the tree is changed.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(const std::string& relative, std::string_view text,
                                     bool executable) const {
    std::filesystem::path file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // Plain writes: tests write thousands of small files and need no fsync.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    // Checked after close, so a failed open, write or final flush all surface here.
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    if (executable) {
        ::chmod(file.c_str(), 0755);
    }
    return file;
}

std::filesystem::path TempDir::mkdir(const std::string& relative) const {
    std::filesystem::path folder = path_ / relative;
    std::filesystem::create_directories(folder);
    return folder;
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    // The value is copied at once because setenv may invalidate the getenv pointer; old_ stays
    // empty when the variable was unset.
    if (const char* old = std::getenv(name_.c_str())) {
        old_ = old;
    }
    if (value) {
        ::setenv(name_.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

ScopedEnv::~ScopedEnv() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

std::string slurp(const std::filesystem::path& file) {
    // When read_file returns no value, the placeholder text makes a failing assertion show a
    // readable mismatch.
    return read_file(file).value_or("<missing>");
}

bool wait_for_file(const std::filesystem::path& file) {
    // The limit is 2000 tries with 10 ms sleeps, roughly 20 seconds plus the time spent on checks.
    for (int i = 0; i < 2000; ++i) {
        if (std::filesystem::exists(file)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace dln::platform::testing
