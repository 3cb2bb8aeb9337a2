#pragma once
// Builds a mod package (or an updater patch archive) from a folder, for the
// package builder program. A package folder holds system/ (config.spcnf, the
// install script <ModID>.is and its include files) and files/ (the payload).

#include "archive/passwords.h"
#include "common/records.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace dln::modscript {

// Bad input of the builder; nothing was written.
class PackageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The install script did not compile; diagnostics as the script checker prints them.
class ScriptCheckError : public PackageError {
public:
    explicit ScriptCheckError(std::string diagnostics)
        : PackageError("The install script does not compile."),
          diagnostics_(std::move(diagnostics)) {}
    const std::string& Diagnostics() const { return diagnostics_; }

private:
    std::string diagnostics_;
};

// Compiles the install script `script` (its include files are in system_dir)
// against the installer's registrations; answers the diagnostics, empty when
// the script compiles.
using ScriptCheck = std::function<std::string(const std::filesystem::path& script,
                                              const std::filesystem::path& system_dir)>;

struct PackageOptions {
    std::filesystem::path source; // the folder to pack
    std::filesystem::path output; // the archive to write (replaced when it exists)
    archive::PasswordSetting password_setting = archive::PasswordSetting::Package;
    // Replaces the built-in password (tests only).
    std::optional<std::string> password;
    // Written as system/config.spcnf when the folder holds none (packages only).
    std::optional<TPackageConfig> config;
    // Not set: the script is packed unchecked.
    ScriptCheck check_script;
    unsigned level = 5;
    unsigned threads = 0; // 0: one per processor
};

struct PackageSummary {
    std::string mod_id; // empty for patch archives
    std::size_t entries = 0;
    std::vector<std::string> warnings;
};

// Throws PackageError (or ScriptCheckError) for bad input and ArchiveError
// when the archive cannot be written; in both cases nothing is left behind.
// A package (PasswordSetting::Package) must hold system/ with the record and
// the script it names; a patch archive (PasswordSetting::Patch) packs the
// folder as it is.
PackageSummary BuildPackage(const PackageOptions& options);

} // namespace dln::modscript
