// kit_pack: the package builder for mod authors. Packs a folder holding
// system/ and files/ into an encrypted 7z package through 7-Zip's library, so
// the password never appears on a command line.

#include "archive/archive_error.h"
#include "common/records.h"
#include "modscript/package_builder.h"
#include "modscript/script_check.h"
#include "scriptforms/forms_library.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using dln::archive::PasswordSetting;
using dln::modscript::PackageOptions;

// Printed to standard output on --help; every usage error message points the user here.
constexpr const char* kUsage =
    "Usage: kit_pack [options] --out FILE.dlnmi DIR\n"
    "\n"
    "Packs DIR (system/ with the install script <ModID>.is and its include files,\n"
    "files/ with the payload) into a mod package.\n"
    "\n"
    "When DIR/system/config.spcnf exists it is packed as it is; otherwise it is\n"
    "written from these options:\n"
    "  --id ID                  mod identifier (names the install script), required\n"
    "  --name TEXT              mod name, required\n"
    "  --author TEXT            author\n"
    "  --version MAJOR.MINOR    mod version: two whole numbers, each 0 or more\n"
    "                           (default 1.0)\n"
    "  --comments TEXT          description shown before installation\n"
    "  --uninstallable yes|no   whether the mod can be removed (default yes)\n"
    "  --min-build N            lowest manager build (default -1: none)\n"
    "  --max-build N            highest manager build (default -1: none)\n"
    "\n"
    "  --password-setting package|patch\n"
    "                           patch: pack DIR as an updater patch archive\n"
    "  --help                   show this text\n";

// Separates command-line mistakes, which exit with 2 and a pointer to --help, from build failures,
// which exit with 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The install script is compiled against the installer's registrations.
dln::modscript::ScriptCheck InstallScriptCheck() {
    // The returned check ignores its second path. It compiles the script for the Installer host,
    // prints each note to stderr, and hands back the diagnostics text to BuildPackage.
    return [](const std::filesystem::path& script, const std::filesystem::path&) {
        std::vector<std::string> notes;
        std::string diagnostics = dln::modscript::CheckScriptFile(
            script.string(), dln::modscript::Host::Installer, &notes);
        for (const auto& note : notes) {
            std::fprintf(stderr, "%s\n", note.c_str());
        }
        return diagnostics;
    };
}

// Accepts only a complete base-10 int32, with an optional minus sign: "-1" passes, while "", "+5",
// "12x" and "3000000000" (out of range) all throw a UsageError naming the option.
std::int32_t ParseInt(std::string_view option, std::string_view text) {
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        throw UsageError(std::string(option) + " expects a whole number, not '" +
                         std::string(text) + "'.");
    }
    return value;
}

// MAJOR.MINOR, each a whole number 0 or more. The record keeps two numbers
// and the installer shows them joined by a dot, so 1.05 would show as 1.5:
// a minor part with a leading zero is refused rather than silently changed.
std::pair<std::int32_t, std::int32_t> ParseVersion(const std::string& text) {
    const std::string expected =
        "--version expects MAJOR.MINOR, two whole numbers each 0 or more (like 2.13), not '" +
        text + "'.";
    const auto dot = text.find('.');
    // Exactly one dot is required: "2" and "2.1.3" are refused.
    if (dot == std::string::npos || text.find('.', dot + 1) != std::string::npos) {
        throw UsageError(expected);
    }
    auto part = [&](std::string_view digits) {
        std::int32_t value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The digit test on the first character refuses a minus sign, which from_chars would
        // otherwise accept. On overflow, from_chars still consumes every digit, so an over-long
        // number passes the end test and gets the "too large" message instead.
        if (digits.empty() || digits.front() < '0' || digits.front() > '9' ||
            end != digits.data() + digits.size()) {
            throw UsageError(expected);
        }
        if (ec != std::errc()) {
            throw UsageError("--version: '" + std::string(digits) + "' is too large.");
        }
        return value;
    };
    // Both parts are parsed before the leading-zero test, so the message can show what the version
    // would become: "1.05" would show as 1.5. A single "0" is allowed, and a zero in front of the
    // major part, as in "01.2", is accepted as 1.
    const std::string_view minor = std::string_view(text).substr(dot + 1);
    const std::int32_t major_value = part(std::string_view(text).substr(0, dot));
    const std::int32_t minor_value = part(minor);
    if (minor.size() > 1 && minor.front() == '0') {
        throw UsageError("--version " + text + " would show as " + std::to_string(major_value) +
                         "." + std::to_string(minor_value) +
                         ": the minor part is a whole number; write it without a leading zero.");
    }
    return {major_value, minor_value};
}

// Option values are stored under the option name without any "=value"; folders collects every
// argument that is not an option.
struct Arguments {
    std::map<std::string, std::string> values;
    std::vector<std::string> folders;
    bool help = false;
};

// Both "--opt value" and "--opt=value" are accepted, and the split is at the first '=', so a value
// may itself contain '='. Anything not starting with "--", including "--" itself and single-dash
// words, counts as a folder. Help does not stop parsing, so a later bad option still throws;
// unknown or repeated options throw.
Arguments Parse(int argc, char** argv) {
    static const std::vector<std::string> kValued = {"--out",           "--id",
                                                     "--name",          "--author",
                                                     "--version",       "--comments",
                                                     "--uninstallable", "--min-build",
                                                     "--max-build",     "--password-setting"};
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            args.help = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0 || arg == "--") {
            args.folders.push_back(arg);
            continue;
        }
        std::string value;
        bool has_value = false;
        if (const auto eq = arg.find('='); eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            has_value = true;
        }
        if (std::find(kValued.begin(), kValued.end(), arg) == kValued.end()) {
            throw UsageError("Unknown option " + arg + ".");
        }
        // The next argument is taken as the value even if it looks like an option: "--name --id"
        // sets the name to "--id".
        if (!has_value) {
            if (i + 1 >= argc) {
                throw UsageError(arg + " needs a value.");
            }
            value = argv[++i];
        }
        if (!args.values.emplace(arg, value).second) {
            throw UsageError(arg + " is given twice.");
        }
    }
    return args;
}

std::optional<std::string> Value(const Arguments& args, const std::string& name) {
    const auto it = args.values.find(name);
    if (it == args.values.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Sets one text field, naming the option when the text is too long.
template <class Setter>
void SetText(const Arguments& args, const std::string& option, std::size_t capacity, Setter set) {
    // The capacity is compared with the byte length, so each byte of a multibyte character counts.
    // An absent option leaves the field at the config's default.
    if (auto text = Value(args, option)) {
        if (text->size() > capacity) {
            throw UsageError(option + " is " + std::to_string(text->size()) +
                             " bytes long; the package record holds at most " +
                             std::to_string(capacity) + ".");
        }
        set(*text);
    }
}

// Returns nullopt when none of the eight record options is present; --out and --password-setting
// do not count. Once any record option appears, --id and --name become required.
std::optional<dln::TPackageConfig> ConfigFromOptions(const Arguments& args) {
    static const std::vector<std::string> kRecordOptions = {
        "--id",       "--name",          "--author",    "--version",
        "--comments", "--uninstallable", "--min-build", "--max-build"};
    bool any = false;
    for (const auto& option : kRecordOptions) {
        any = any || args.values.count(option) != 0;
    }
    if (!any) {
        return std::nullopt;
    }
    for (const char* required : {"--id", "--name"}) {
        if (!args.values.count(required)) {
            throw UsageError(std::string(required) + " is required to write the package record.");
        }
    }
    dln::TPackageConfig config;
    using Config = dln::TPackageConfig;
    SetText(args, "--id", Config::kModIDCapacity,
            [&](const std::string& t) { config.SetModID(t); });
    SetText(args, "--name", Config::kModNameCapacity,
            [&](const std::string& t) { config.SetModName(t); });
    SetText(args, "--author", Config::kAuthorCapacity,
            [&](const std::string& t) { config.SetAuthor(t); });
    SetText(args, "--comments", Config::kCommentsCapacity,
            [&](const std::string& t) { config.SetComments(t); });

    // A missing --version produces a note, and the default "1.0" goes through the same parser as a
    // given version.
    const auto version = Value(args, "--version");
    if (!version) {
        std::fputs("kit_pack: note: no --version given; the package says 1.0.\n", stderr);
    }
    const auto [major, minor] = ParseVersion(version.value_or("1.0"));
    config.SetVersionMajor(major);
    config.SetVersionMinor(minor);

    // Only the exact lowercase words are accepted; "Yes" is refused.
    const std::string uninstallable = Value(args, "--uninstallable").value_or("yes");
    if (uninstallable != "yes" && uninstallable != "no") {
        throw UsageError("--uninstallable expects yes or no, not '" + uninstallable + "'.");
    }
    config.SetUninstallable(uninstallable == "yes");
    // Both builds are set to -1 first, so an absent option means "none" as the usage text says; a
    // given number replaces it.
    config.SetMinManagerBuild(-1);
    config.SetMaxManagerBuild(-1);
    if (auto n = Value(args, "--min-build")) {
        config.SetMinManagerBuild(ParseInt("--min-build", *n));
    }
    if (auto n = Value(args, "--max-build")) {
        config.SetMaxManagerBuild(ParseInt("--max-build", *n));
    }
    return config;
}

} // namespace

// Works in two phases: argument errors, including a RecordError raised while the record is filled
// in, exit with 2; failures while building the package exit with 1.
int main(int argc, char** argv) {
    // Install scripts are checked against the forms library too; no window opens.
    dln::modscript::AddScriptLibrary(dln::scriptforms::RegisterFormsLibrary);
    PackageOptions options;
    try {
        const Arguments args = Parse(argc, argv);
        if (args.help) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const auto out = Value(args, "--out");
        // "--out=" with an empty value is refused the same way as a missing --out.
        if (!out || out->empty()) {
            throw UsageError("--out FILE is required.");
        }
        if (args.folders.size() != 1) {
            throw UsageError("Give exactly one folder to pack.");
        }
        const std::string setting = Value(args, "--password-setting").value_or("package");
        if (setting != "package" && setting != "patch") {
            throw UsageError("--password-setting expects package or patch, not '" + setting + "'.");
        }
        options.source = args.folders.front();
        options.output = *out;
        options.password_setting =
            setting == "patch" ? PasswordSetting::Patch : PasswordSetting::Package;
        options.config = ConfigFromOptions(args);
        options.check_script = InstallScriptCheck();
    } catch (const UsageError& e) {
        std::fprintf(stderr, "kit_pack: %s Run kit_pack --help for the usage.\n", e.what());
        return 2;
    } catch (const dln::RecordError& e) {
        std::fprintf(stderr, "kit_pack: %s\n", e.what());
        return 2;
    }

    try {
        // Warnings are printed before the summary line; an empty mod_id leaves out the ", mod "
        // part.
        const auto summary = dln::modscript::BuildPackage(options);
        for (const auto& warning : summary.warnings) {
            std::fprintf(stderr, "kit_pack: warning: %s\n", warning.c_str());
        }
        std::printf("kit_pack: wrote %s (%zu entries%s%s)\n", options.output.c_str(),
                    summary.entries, summary.mod_id.empty() ? "" : ", mod ",
                    summary.mod_id.c_str());
        return 0;
    } catch (const dln::modscript::ScriptCheckError& e) {
        // Diagnostics are printed as they are, a newline is added when they lack one, and the
        // error message follows on its own line.
        std::fputs(e.Diagnostics().c_str(), stderr);
        if (!e.Diagnostics().empty() && e.Diagnostics().back() != '\n') {
            std::fputc('\n', stderr);
        }
        std::fprintf(stderr, "kit_pack: %s Nothing was written.\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kit_pack: error: %s\n", e.what());
    }
    // Reached only after a caught build error; success returned 0 above.
    return 1;
}
