/*
 * Checks a package folder and writes it as a password-protected 7z archive. A patch archive packs
 * the whole tree as it is. A package packs system/, which must hold the record and the install
 * script the record names, plus an optional files/. The record is either read unchanged from
 * system/config.spcnf or built from the options and added as bytes. Every check that can refuse
 * the input runs before WriteTo. Anything else in the folder is reported as a warning and not
 * packed.
 */
#include "modscript/package_builder.h"

#include "archive/out_archive.h"
#include "modscript/mod_id.h"
#include "platform/files.h"

#include <algorithm>
#include <system_error>

namespace dln::modscript {

namespace {

namespace fs = std::filesystem;

constexpr const char* kConfigName = "config.spcnf";

// Compares the resolved paths component by component: path lies inside folder when all of folder's
// components are a prefix of path's. The second case accepts a folder that resolved with a
// trailing empty component. Example: folder /pkg and output /pkg/out.7z first differ past the end
// of /pkg, so the output is inside; /pkg2/out.7z differs at 'pkg2' and is outside.
bool IsInside(const fs::path& path, const fs::path& folder) {
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(path, ec);
    const fs::path b = fs::weakly_canonical(folder, ec);
    auto [end_b, end_a] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end_b == b.end() || (std::next(end_b) == b.end() && end_b->empty());
}

// symlink_status does not follow links, so a link to a folder does not count as a folder; an error
// counts as not a folder.
bool IsDirectory(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(p, ec));
}

// Same rule as for folders: a link to a file is not a plain file.
bool IsRegularFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(p, ec));
}

} // namespace

PackageSummary BuildPackage(const PackageOptions& options) {
    PackageSummary summary;
    const fs::path& source = options.source;
    if (!IsDirectory(source)) {
        throw PackageError("The folder '" + source.string() + "' does not exist.");
    }
    // An existing folder at the output path is refused before anything is queued.
    if (options.output.empty() || IsDirectory(options.output)) {
        throw PackageError("The output '" + options.output.string() + "' is not a file name.");
    }
    // The whole source folder, or its system and files trees, goes into the archive, so the output
    // must lie outside it.
    if (IsInside(options.output, source)) {
        throw PackageError("The output '" + options.output.string() +
                           "' must not lie inside the folder being packed.");
    }
    // An explicit password wins; otherwise the build's password for the chosen setting is used,
    // and an empty one is refused.
    const std::string password =
        options.password ? *options.password : archive::BuiltInPassword(options.password_setting);
    if (password.empty()) {
        throw PackageError("The archive password setting of this build is empty.");
    }

    archive::T7zOutArchive out;
    out.SetPassword(password);
    out.SetCompressionLevel(options.level);
    out.SetThreads(options.threads);

    // A patch archive packs source from its root with no record and no script check, so record
    // options are rejected instead of being ignored.
    if (options.password_setting == archive::PasswordSetting::Patch) {
        if (options.config) {
            throw PackageError("A patch archive carries no package record; leave out the "
                               "record options.");
        }
        out.AddTree(source, "");
    } else {
        const fs::path system = source / "system";
        if (!IsDirectory(system)) {
            throw PackageError("The folder '" + system.string() +
                               "' is missing: it holds the install script and the package "
                               "record.");
        }
        const fs::path record_file = system / kConfigName;
        std::optional<std::string> record_bytes;
        TPackageConfig config;
        // Three cases for the record. An existing plain file is packed untouched and must be
        // exactly TPackageConfig::kSize bytes. An existing entry that is not a plain file, such as
        // a folder or a link, is refused. A missing one is built from options.config. A record
        // given both on disk and in the options is refused, so neither silently wins.
        if (IsRegularFile(record_file)) {
            if (options.config) {
                throw PackageError("'" + record_file.string() +
                                   "' exists and is packed as it is; leave out the record "
                                   "options or remove the file.");
            }
            const auto bytes = platform::read_file(record_file);
            if (!bytes) {
                throw PackageError("Cannot read '" + record_file.string() + "'.");
            }
            if (bytes->size() != TPackageConfig::kSize) {
                throw PackageError("'" + record_file.string() + "' holds " +
                                   std::to_string(bytes->size()) + " bytes; a package record " +
                                   "has " + std::to_string(TPackageConfig::kSize) + ".");
            }
            config = TPackageConfig::FromBytes(
                std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
        } else if (fs::exists(fs::symlink_status(record_file))) {
            throw PackageError("'" + record_file.string() + "' is not a plain file.");
        } else if (options.config) {
            config = *options.config;
            const auto& raw = config.Bytes();
            record_bytes.emplace(reinterpret_cast<const char*>(raw.data()), raw.size());
        } else {
            throw PackageError("'" + record_file.string() +
                               "' is missing: give the record's fields (at least the mod "
                               "identifier) to write it.");
        }

        // The ModID must pass the identifier rule whichever way the record came, because it names
        // the install script and every installed file.
        summary.mod_id = config.ModID();
        if (!IsModIdentifier(summary.mod_id)) {
            throw PackageError(ModIdentifierRule(summary.mod_id));
        }
        // Example: ModID 'my_mod' requires system/my_mod.is.
        const fs::path script = system / (summary.mod_id + ".is");
        if (!IsRegularFile(script)) {
            throw PackageError("The install script '" + script.string() + "' is missing.");
        }
        // Non-empty diagnostics mean the script did not compile; they travel inside the exception
        // for the caller to print.
        if (options.check_script) {
            std::string diagnostics = options.check_script(script, system);
            if (!diagnostics.empty()) {
                throw ScriptCheckError(std::move(diagnostics));
            }
        }

        // The on-disk system tree is added first. A generated record is added as
        // system/config.spcnf only on the branch where no such file exists on disk.
        out.AddTree(system, "system");
        if (record_bytes) {
            out.AddBytes(std::string("system/") + kConfigName, std::move(*record_bytes));
        }
        // A missing files/ folder is allowed, with a warning.
        const fs::path files = source / "files";
        if (IsDirectory(files)) {
            out.AddTree(files, "files");
        } else {
            summary.warnings.push_back("There is no folder 'files': the package carries no "
                                       "payload.");
        }
        std::error_code ec;
        // Names are sorted so the warnings come out in a stable order; when the folder cannot be
        // opened the list stays empty.
        std::vector<std::string> left_out;
        for (const auto& entry : fs::directory_iterator(source, ec)) {
            const std::string name = entry.path().filename().string();
            if (name != "system" && name != "files") {
                left_out.push_back(name);
            }
        }
        std::sort(left_out.begin(), left_out.end());
        for (const auto& name : left_out) {
            summary.warnings.push_back("'" + name + "' is not part of a package and was left out.");
        }
    }
    // Counted before writing, from what has been queued.
    summary.entries = out.ItemCount();
    out.WriteTo(options.output);
    return summary;
}

} // namespace dln::modscript
