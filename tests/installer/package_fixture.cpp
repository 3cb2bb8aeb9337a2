/*
 * Builds test packages from a PackageSpec. A source tree is laid out first: the script <id>.is and
 * any extra files go under system/, and the payload goes under files/. The tree is then packed
 * into <folder>/<id>.dlnmi in one of three ways. A spec with raw_id gets a hand-written config
 * packed under the package password. An unchecked spec goes through the package builder without
 * compiling its script. Any other spec is packed by the kit_pack program using command-line
 * fields. The source tree is removed after every route. Request files for the manager's cashe
 * folder and CRLF-joined text are also made here.
 */
#include "installer/package_fixture.h"

#include "archive/passwords.h"
#include "common/records.h"
#include "modscript/package_builder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dln::test {

namespace fs = std::filesystem;

std::string BuildPackage(const std::string& folder, const PackageSpec& spec) {
    const std::string source = folder + "/src_" + spec.id;
    // Leftovers from an earlier build with the same id are removed, so they cannot end up in this
    // package.
    fs::remove_all(source);
    fs::create_directories(source + "/system");
    fs::create_directories(source + "/files");
    WriteFile(source + "/system/" + spec.id + ".is", spec.script);
    for (const auto& [name, content] : spec.system) {
        // Parents are created for each name, so system and payload names may include subfolders
        // such as "a/b.txt".
        fs::create_directories(fs::path(source + "/system/" + name).parent_path());
        WriteFile(source + "/system/" + name, content);
    }
    for (const auto& [name, content] : spec.payload) {
        fs::create_directories(fs::path(source + "/files/" + name).parent_path());
        WriteFile(source + "/files/" + name, content);
    }
    const std::string out = folder + "/" + spec.id + ".dlnmi";
    if (!spec.raw_id.empty()) {
        // A record the package builder would refuse: packed as a plain archive
        // under the package password, the way a hand-made package would be.
        TPackageConfig config;
        config.SetModID(spec.raw_id);
        config.SetModName(spec.name);
        config.SetUninstallable(spec.uninstallable);
        config.SetMinManagerBuild(spec.min_build);
        config.SetMaxManagerBuild(spec.max_build);
        // The config goes into the source tree as system/config.spcnf, so it is packed like any
        // other file rather than generated by the builder.
        WritePackageConfig(source + "/system/config.spcnf", config);
        modscript::PackageOptions options;
        options.source = source;
        options.output = out;
        options.password_setting = archive::PasswordSetting::Patch;
        options.password = archive::BuiltInPassword(archive::PasswordSetting::Package);
        modscript::BuildPackage(options);
        fs::remove_all(source);
        return out;
    }
    if (spec.unchecked) {
        // kit_pack refuses a script that does not compile; a hand-made package
        // need not: the package builder without the check makes one.
        TPackageConfig config;
        config.SetModID(spec.id);
        config.SetModName(spec.name);
        config.SetUninstallable(spec.uninstallable);
        config.SetMinManagerBuild(spec.min_build);
        config.SetMaxManagerBuild(spec.max_build);
        modscript::PackageOptions options;
        options.source = source;
        options.output = out;
        // Here the config is handed to the builder instead of being written as a file.
        options.config = config;
        modscript::BuildPackage(options);
        fs::remove_all(source);
        return out;
    }
    std::vector<std::string> args = {"--out", out};
    if (spec.raw_id.empty()) {
        args.insert(args.end(), {"--id", spec.id, "--name", spec.name, "--author", spec.author,
                                 "--version", spec.version, "--comments", spec.comments,
                                 "--uninstallable", spec.uninstallable ? "yes" : "no",
                                 "--min-build", std::to_string(spec.min_build), "--max-build",
                                 std::to_string(spec.max_build)});
    }
    args.push_back(source);
    // A nonzero exit fails the test and shows kit_pack's stderr, but the output path is still
    // returned.
    RunResult run = RunProgram(BinDir() + "/kit_pack", args);
    EXPECT_EQ(run.status, 0) << run.err;
    fs::remove_all(source);
    return out;
}

// Writes an INI-style .mip request with CRLF line endings under the manager's cashe folder; for
// example, silent = true gives "silent=1". The name is returned so the caller can refer to the
// request.
std::string WriteRequest(const Sandbox& sandbox, const std::string& package, bool silent,
                         const std::string& name) {
    WriteFile(sandbox.manager() + "cashe/" + name + ".mip",
              "[Params]\r\nfilename=" + package + "\r\nsilent=" + (silent ? "1" : "0") + "\r\n");
    return name;
}

// Every line, the last included, is followed by CRLF: {"a", "b"} gives "a\r\nb\r\n", and an empty
// list gives "".
std::string Crlf(std::initializer_list<std::string> lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

} // namespace dln::test
