/*
 * Installs a mod package, or a folder packed on the fly, with the real installer inside a scratch
 * copy of a player's setup, then removes it with the real uninstaller and reports what changed.
 * RunTry makes the scratch folder, EnterScratch points HOME, the XDG folders, the registry folder
 * and the manager and game registry values into it, and RunInScratch drives both flows to their
 * end. Snapshots of the game, documents and manager folders are taken before the install, after it
 * and after the removal, and compared path by path. A CallLog records the script calls that change
 * or ask and explains what is left over.
 */
#include "try/script_try.h"

#include "common/environment.h"
#include "common/ini_file.h"
#include "common/message_box.h"
#include "common/records.h"
#include "common/requests.h"
#include "installer/install_flow.h"
#include "modscript/declarations.h"
#include "modscript/mod_files.h"
#include "modscript/package_builder.h"
#include "modscript/script_check.h"
#include "modscript/script_host.h"
#include "modscript/script_permissions.h"
#include "pascal/value.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "try/console_views.h"
#include "uninstaller/revert_flow.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <istream>
#include <map>
#include <ostream>
#include <set>
#include <stdexcept>
#include <vector>

namespace dln::console {

namespace {

namespace fs = std::filesystem;
using modscript::CopyFlag;

// Raised for setup problems the user must act on; RunTry catches it as any std::exception and
// prints its message after the program's name.
class TryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The scratch setup's folders, laid out like a player's.
struct Scratch {
    // Kept without a trailing slash so each accessor below can append "/name/"; MakeScratch strips
    // the slash from a named folder.
    std::string root; // ends without '/'
    // Set only for a folder made by mkdtemp; RunTry deletes such a folder at the end and keeps one
    // named by --keep.
    bool temporary = false;
    std::string game() const { return root + "/game/"; }
    std::string manager() const { return root + "/manager/"; }
    std::string home() const { return root + "/home/"; }
    std::string documents() const { return home() + "Documents/"; }
    std::string registry() const { return root + "/registry/"; }
    std::string packages() const { return root + "/package/"; }
};

// Where the programs of this manager and their data are: the manager folder
// the user's registry names, else the folder of this program.
struct RealManager {
    // Searched in order by CopyIfFound, so the first folder holding a name wins.
    std::vector<std::string> folders;
};

// The search order is the registry's manager path, then the running program's folder, then the
// shipped data folder; the program's folder is left out when /proc/self/exe cannot be read.
RealManager FindRealManager() {
    RealManager real;
    real.folders.push_back(GetDLN_SMPath());
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        real.folders.push_back(self.parent_path().string() + "/");
    }
    // Run from a build tree: the shipped data of its source folder.
    real.folders.push_back(DLN_SHIPPED_DATA "/");
    return real;
}

// Copies the first match only, recursively and over existing files; copy errors are ignored, and a
// name found in no folder copies nothing.
void CopyIfFound(const RealManager& real, const std::string& name, const std::string& to) {
    std::error_code ec;
    for (const std::string& folder : real.folders) {
        if (fs::exists(folder + name, ec)) {
            fs::copy(folder + name, to + name,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
            return;
        }
    }
}

// A --keep folder must be new so the snapshots start from the scratch layout alone; without one, a
// fresh folder is made under the system temporary folder.
Scratch MakeScratch(const TryOptions& options) {
    Scratch s;
    if (options.scratch.empty()) {
        std::string pattern = (fs::temp_directory_path() / "kit_script_try.XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so pattern holds the created path
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw TryError("cannot create a scratch folder in " +
                           fs::temp_directory_path().string());
        }
        s.root = pattern;
        s.temporary = true;
    } else {
        std::error_code ec;
        if (fs::exists(options.scratch, ec)) {
            throw TryError("the scratch folder " + options.scratch +
                           " exists already; name a new one");
        }
        fs::create_directories(options.scratch);
        // Made absolute so the environment variables and registry values set from it do not depend
        // on the current folder.
        s.root = platform::without_trailing_slash(
            fs::absolute(options.scratch).lexically_normal().string());
    }
    return s;
}

// Everything the programs look up points into the scratch folder from here on.
void EnterScratch(const Scratch& s, const RealManager& real, const TryOptions& options) {
    // These folders must exist before the redirected environment variables and registry values
    // point programs at them.
    for (const std::string& sub :
         {s.home() + ".config", s.home() + ".local/share", s.home() + ".cache", s.root + "/run",
          s.registry(), s.packages(), s.documents() + "My Games/Dustline",
          s.documents() + "My Games/DustlineMySkins"}) {
        fs::create_directories(sub);
    }
    for (const char* sub : kManagerWritableFolders) {
        fs::create_directories(s.manager() + sub);
    }
    // The runtime folder gets exactly the owner's read, write and search bits; replace clears
    // every other bit.
    fs::permissions(s.root + "/run", fs::perms::owner_all, fs::perm_options::replace);
    // Without --game, the game is an empty folder holding only bin and data/trucks. With it, the
    // game is a full copy with symbolic links kept as links, and this fs::copy throws on failure,
    // which RunTry reports.
    if (options.game.empty()) {
        for (const char* sub : {"bin", "data/trucks"}) {
            fs::create_directories(s.game() + sub);
        }
    } else {
        fs::copy(options.game, s.game(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    // The texts of the dialogs in the user's language, and the manager's
    // build the package may require.
    for (const char* name : {"languages", "settings.ini", kManagerProgram}) {
        CopyIfFound(real, name, s.manager());
    }
    ::setenv("HOME", s.home().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (s.home() + ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (s.home() + ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (s.home() + ".cache").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (s.root + "/run").c_str(), 1);
    ::setenv("DLN_REGISTRY_DIR", s.registry().c_str(), 1);
    ::unsetenv("WINEPREFIX");
    ::unsetenv("XDG_DOCUMENTS_DIR");
    // Made only after DLN_REGISTRY_DIR points into the scratch folder; the two values name the
    // scratch manager and game folders.
    platform::RegistryStore registry;
    registry.write_string(platform::RootKey::LocalMachine, kManagerKey, "dir", s.manager());
    registry.write_string(platform::RootKey::LocalMachine, kGameInstallKey, "InstallLocation",
                          s.game());
    modscript::ConfineScripts(s.root);
}

// A folder of system/ and files/ is packed the way kit_pack packs it; a
// folder without a record gets one named after its only install script.
std::string PackFolder(const std::string& folder, const Scratch& s) {
    // config is filled in below only when the folder has no config.spcnf of its own.
    modscript::PackageOptions options;
    options.source = folder;
    std::error_code ec;
    if (!fs::exists(fs::path(folder) / "system" / "config.spcnf", ec)) {
        std::vector<std::string> scripts;
        // With the error-code overload, a missing system folder yields no entries instead of
        // throwing, and then fails the count check below.
        for (const auto& e : fs::directory_iterator(fs::path(folder) / "system", ec)) {
            if (e.path().extension() == ".is") {
                scripts.push_back(e.path().stem().string());
            }
        }
        if (scripts.size() != 1) {
            throw TryError(folder + "/system holds no config.spcnf and not exactly one "
                                    "install script (.is) to name the mod after");
        }
        // The generated record takes the script's stem as both ID and name, with version 1.0,
        // uninstallable set, and -1 for both manager-build bounds.
        TPackageConfig config;
        config.SetModID(scripts.front());
        config.SetModName(scripts.front());
        config.SetVersionMajor(1);
        config.SetVersionMinor(0);
        config.SetUninstallable(true);
        config.SetMinManagerBuild(-1);
        config.SetMaxManagerBuild(-1);
        options.config = config;
    }
    // Named after the folder, so mods/rust gives <scratch>/package/rust.dlnmi.
    options.output =
        s.packages() + fs::path(folder).lexically_normal().filename().string() + ".dlnmi";
    // A path with a trailing slash, such as mods/rust/, has an empty filename, which would leave
    // only .dlnmi; package.dlnmi is used instead.
    if (options.output.filename() == ".dlnmi") {
        options.output = s.packages() + "package.dlnmi";
    }
    // The build's script check compiles against the installer's registrations and returns
    // CheckScriptFile's diagnostics text; the second path is not used.
    options.check_script = [](const fs::path& script, const fs::path&) {
        return modscript::CheckScriptFile(script.string(), modscript::Host::Installer);
    };
    modscript::BuildPackage(options);
    return options.output.string();
}

// Files and folders below a folder: relative path -> what it is (a content
// hash for files, so a large game folder is not held in memory).
using Snapshot = std::map<std::string, std::string>;

// Reads the file in 64 KiB blocks, folding each byte into a 64-bit value by exclusive-or and then
// multiply, and returns "size:hash". A file that cannot be opened gives the same text as an empty
// file.
std::string HashOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::uint64_t h = 1469598103934665603ULL;
    char buf[65536];
    std::uint64_t size = 0;
    // read fails on a short last block, but gcount still counts its bytes, so that partial block
    // is hashed before the loop ends.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        const std::streamsize n = in.gcount();
        for (std::streamsize i = 0; i < n; ++i) {
            h = (h ^ static_cast<unsigned char>(buf[i])) * 1099511628211ULL;
        }
        size += static_cast<std::uint64_t>(n);
    }
    return std::to_string(size) + ":" + std::to_string(h);
}

// Adds every entry below folder under the key shown plus its relative path. folder must end with
// '/' so substr leaves no leading slash, giving e.g. <game>/ + bin/run.sh.
void Take(Snapshot& snap, const std::string& folder, const std::string& shown) {
    std::error_code ec;
    // Iteration stops at the first error, leaving a partial snapshot rather than throwing.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = shown + it->path().string().substr(folder.size());
        // The installer's working folder: what it leaves there after a failed
        // install is no change of the player's.
        if (rel == "<manager>/cashe") {
            // The folder's own entry is skipped and its contents are not visited.
            it.disable_recursion_pending();
            continue;
        }
        // Links are recorded by their target text and not followed, so whatever a link points at
        // is never hashed.
        if (it->is_symlink(ec)) {
            snap[rel] = "link " + fs::read_symlink(it->path(), ec).string();
        } else if (it->is_directory(ec)) {
            // Folders get a trailing '/' so a folder replaced by a file of the same name shows as
            // one removal and one creation.
            snap[rel + "/"] = "folder";
        } else {
            snap[rel] = HashOf(it->path());
        }
    }
}

// Only the game, documents and manager folders are compared; home, registry, run and package
// folders are outside the report.
Snapshot TakeSnapshot(const Scratch& s) {
    Snapshot snap;
    Take(snap, s.game(), "<game>/");
    Take(snap, s.documents(), "<documents>/");
    Take(snap, s.manager(), "<manager>/");
    return snap;
}

struct Difference {
    std::string what; // created, changed, removed
    std::string path;
};

// Both maps are sorted by path, so created and changed entries come out in path order, followed by
// all removals in path order.
std::vector<Difference> Compare(const Snapshot& before, const Snapshot& after) {
    std::vector<Difference> out;
    for (const auto& [path, what] : after) {
        auto it = before.find(path);
        if (it == before.end()) {
            out.push_back({"created", path});
        } else if (it->second != what) {
            out.push_back({"changed", path});
        }
    }
    for (const auto& [path, what] : before) {
        if (after.count(path) == 0) {
            out.push_back({"removed", path});
        }
    }
    return out;
}

// Paths of the scratch setup as the report shows them.
class Shown {
public:
    // The scratch root is a prefix of the other three places, so it must come last; replacing it
    // first would turn the game folder into <scratch>/game/.
    explicit Shown(const Scratch& s)
        : places_{{s.game(), "<game>/"},
                  {s.documents(), "<documents>/"},
                  {s.manager(), "<manager>/"},
                  {s.root + "/", "<scratch>/"}} {}
    std::string operator()(std::string text) const {
        for (const auto& [from, to] : places_) {
            for (std::size_t pos = text.find(from); pos != std::string::npos;
                 pos = text.find(from, pos + to.size())) {
                text.replace(pos, from.size(), to);
            }
        }
        return text;
    }

private:
    std::vector<std::pair<std::string, std::string>> places_;
};

// Wraps text in single quotes and doubles each quote inside, so it's becomes 'it''s'.
std::string Quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        if (c == '\'') {
            out += '\'';
        }
    }
    return out + "'";
}

// The names of an enumeration type of the declaration table.
std::vector<std::string> EnumNames(const std::string& type) {
    // Reads the installer declaration text of the named type, skipping '(' and spaces and ending a
    // name at each ',' or ')'; "(a, b)" gives a and b.
    std::vector<std::string> names;
    for (const auto& t : modscript::script_types()) {
        if (type == t.name) {
            std::string name;
            for (const char* p = t.installer; *p != '\0'; ++p) {
                if (*p == '(' || *p == ' ') {
                    continue;
                }
                if (*p == ',' || *p == ')') {
                    names.push_back(name);
                    name.clear();
                } else {
                    name += *p;
                }
            }
        }
    }
    return names;
}

// A value outside the name list, negative ones included, is shown as its number, so 7 with three
// names gives "7".
std::string EnumName(const std::string& type, std::int64_t value) {
    const auto names = EnumNames(type);
    return value >= 0 && static_cast<std::size_t>(value) < names.size()
               ? names[static_cast<std::size_t>(value)]
               : std::to_string(value);
}

// What the report shows of a call: its arguments by kind, and its result.
//   s string, i integer, b boolean, f TCopyFlags, t TMMsgDlgType, n TMMsgDlgBtns,
//   - left out (a window handle)
// Calls that only read are left out of the report. The Windows routines a
// script declares are reported under their own names.
const std::map<std::string, std::pair<std::string, char>>& ReportedCalls() {
    // Keyed by routine name. The value holds one kind letter per argument, plus the result's kind:
    // 'b', 'i', 'r' for a TMMsgDlgResult name, or 0 for none.
    static const std::map<std::string, std::pair<std::string, char>> calls = {
        {"SetDoBackup", {"b", 0}},
        {"tCopyFileEx", {"ssf", 'b'}},
        {"tCopyFile", {"ss", 'b'}},
        {"tDeleteFile", {"s", 'b'}},
        {"tCreateDir", {"s", 'b'}},
        {"tRemoveDir", {"sb", 'b'}},
        {"BrakeInstallEx", {"s", 0}},
        {"BrakeInstall", {"", 0}},
        {"MessageDlg", {"sstn", 'r'}},
        {"ShowMessage", {"s", 0}},
        {"AddUnInstallCodeBefore", {"s", 0}},
        {"AddUnInstallCodeAfter", {"s", 0}},
        {"SetAboutModInfo", {"ssss", 0}},
        {"SendToBackUp", {"s", 0}},
        {"ShellExec", {"ssi", 'b'}},
        {"INI_WriteString", {"ssss", 0}},
        {"INI_WriteInteger", {"ssis", 0}},
        {"INI_WriteBool", {"ssbs", 0}},
        {"CopyFileA", {"ssb", 'b'}},
        {"DeleteFileA", {"s", 'b'}},
        {"CreateDirectoryA", {"s", 'b'}},
        {"MessageBoxA", {"-ssi", 'i'}},
        {"MessageBoxW", {"-ssi", 'i'}},
        {"ShellExecuteA", {"-ssssi", 0}},
        {"ShellExecuteW", {"-ssssi", 0}},
    };
    return calls;
}

std::string Bool(bool b) {
    return b ? "True" : "False";
}

// Argument numbers count the skipped '-' positions too, so "-ssi" formats arguments 1 to 3 of a
// MessageBoxA call.
std::string FormatArguments(const std::string& kinds, const pascal::Call& c) {
    static const char* const kFlagNames[] = {"pcfOverwrite", "pcfDeleteAfterInstall",
                                             "pcfDontBackUp", "pcfDontRegister"};
    std::string out;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const int n = static_cast<int>(i);
        if (kinds[i] == '-') {
            continue;
        }
        out += out.empty() ? "" : ", ";
        switch (kinds[i]) {
        case 's':
            out += Quoted(c.string(n));
            break;
        case 'i':
            out += std::to_string(c.integer(n));
            break;
        case 'b':
            out += Bool(c.boolean(n));
            break;
        case 'f': {
            std::string set;
            // Only the four lowest bits are named, in kFlagNames order; bits 0 and 2 set give
            // [pcfOverwrite, pcfDontBackUp].
            for (unsigned bit = 0; bit < 4; ++bit) {
                if ((c.set(n) & (1u << bit)) != 0) {
                    set += (set.empty() ? "" : ", ") + std::string(kFlagNames[bit]);
                }
            }
            out += "[" + set + "]";
            break;
        }
        case 't':
            out += EnumName("TMMsgDlgType", c.integer(n));
            break;
        case 'n':
            out += EnumName("TMMsgDlgBtns", c.integer(n));
            break;
        default:
            break;
        }
    }
    return out;
}

// Every kind reads the result's integer field; 'b' shows any nonzero value as True.
std::string FormatResult(char kind, const pascal::Call& c) {
    switch (kind) {
    case 'b':
        return " = " + Bool(c.result().i != 0);
    case 'i':
        return " = " + std::to_string(c.result().i);
    case 'r':
        return " = " + EnumName("TMMsgDlgResult", c.result().i);
    default:
        return {};
    }
}

// The calls of one run, as the report lists them.
class CallLog {
public:
    // Called twice per call: before it runs with returned false, which stores the formatted call
    // as pending, and after it with returned true, which appends the result to that text.
    void Observe(const std::string& name, pascal::Call& c, bool returned) {
        auto it = ReportedCalls().find(name);
        if (it == ReportedCalls().end()) {
            return;
        }
        if (!returned) {
            // A call still pending when the next one starts never returned.
            FlushPending();
            pending_ = name + "(" + FormatArguments(it->second.first, c) + ")";
            if (name.rfind("INI_Write", 0) == 0) {
                // The fourth argument of each INI_Write routine is the file. Paths are resolved so
                // Remark can compare them with snapshot paths mapped back to real folders.
                ini_files_.insert(platform::resolve_path(c.string(3)));
            } else if (name == "tCreateDir" || name == "CreateDirectoryA") {
                // A folder created twice keeps the last routine that made it.
                created_folders_[platform::resolve_path(c.string(0))] = name;
            }
            return;
        }
        lines_.push_back(pending_ + FormatResult(it->second.second, c));
        pending_.clear();
    }
    // Flushes first so a last call that never returned is listed too.
    const std::vector<std::string>& Lines() {
        FlushPending();
        return lines_;
    }
    // Why a path may stay changed after the removal.
    std::string Remark(const std::string& path) const {
        // An INI file matches only by its exact path. Any path that begins with a created folder
        // gets that folder's remark, taking the first such folder in sorted order.
        for (const std::string& ini : ini_files_) {
            if (path == ini) {
                return "  (INI writes are not undone by removal)";
            }
        }
        for (const auto& [folder, made_by] : created_folders_) {
            if (path.rfind(folder, 0) == 0) {
                return "  (folders made by " + made_by + " are not removed by removal)";
            }
        }
        return {};
    }

private:
    void FlushPending() {
        if (!pending_.empty()) {
            // No return: the call raised an error (the script may have caught it).
            lines_.push_back(pending_ + " raised an error");
            pending_.clear();
        }
    }
    // The formatted call whose return is awaited; empty between calls.
    std::string pending_;
    std::vector<std::string> lines_;
    std::set<std::string> ini_files_;
    std::map<std::string, std::string> created_folders_; // -> the call that made it
};

// Prints a file line by line behind "  | ", with carriage returns dropped and scratch paths
// shortened. A file that cannot be read prints nothing, title included.
void PrintFile(std::ostream& out, const Shown& shown, const std::string& title,
               const std::string& file) {
    auto text = platform::read_file(file);
    if (!text) {
        return;
    }
    out << title << " (" << shown(file) << "):\n";
    std::string line;
    for (char c : *text) {
        if (c == '\n') {
            out << "  | " << shown(line) << "\n";
            line.clear();
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) {
        out << "  | " << shown(line) << "\n";
    }
}

// The request file is written first, under CachePath(), and the silent flag is then added to that
// same file.
std::string WriteRemovalRequest(const std::string& record) {
    const std::string name = WriteOperationRequest(Operation::Uninstall, record);
    // Removed without the questions of a player's removal: only the
    // uninstall script's own questions are asked.
    IniFile(CachePath() + name + RequestExtension(Operation::Uninstall))
        .WriteBool("Params", "silent", true);
    return name;
}

int RunInScratch(const TryOptions& options, const Scratch& s, std::istream& in, std::ostream& out,
                 std::ostream& err) {
    std::error_code ec;
    // A folder is packed into the scratch package folder first; a package file is used where it
    // is, by its absolute path.
    const bool is_folder = fs::is_directory(options.package, ec);
    const std::string package =
        is_folder ? PackFolder(options.package, s) : fs::absolute(options.package).string();
    const Shown shown(s);
    TerminalPresenter presenter(in, err);
    // The presenter is a global hook; the reset object clears it when this function returns or
    // throws, before presenter goes out of scope.
    SetMessageBoxPresenter(&presenter);
    struct PresenterReset {
        ~PresenterReset() { SetMessageBoxPresenter(nullptr); }
    } reset;

    // Taken before the install so both comparisons start from the same state.
    const Snapshot before = TakeSnapshot(s);
    out << "kit_script try: " << options.package << " in the scratch setup " << s.root << "\n";
    out << "  <game> "
        << (options.game.empty() ? "an empty game folder" : "a copy of " + options.game) << "\n\n";

    CallLog calls;
    TerminalInstallView install_view(presenter);
    installer::KitDeployFlow install(install_view);
    // The observer writes into calls, which lives until the report is printed.
    install.SetCallObserver([&calls](const std::string& name, pascal::Call& c, bool returned) {
        calls.Observe(name, c, returned);
    });
    // FormCreate returning false ends the flow before it starts; otherwise WaitTimerTimer is
    // called until it reports the flow finished.
    if (install.FormCreate(WriteOperationRequest(Operation::Install, package))) {
        while (!install.WaitTimerTimer()) {
        }
    }
    // The state is read even after a failed install; an empty mod ID counts as not installed.
    const modscript::ScriptRunState& state = install.State();
    const std::string id = state.config.ModID();
    const modscript::ModFiles files(id);
    // The mod's record file is what marks the install as complete.
    const bool installed = !id.empty() && fs::exists(files.Record(), ec);

    out << "Mod: " << id << " (" << state.config.ModName() << " " << state.config.VersionMajor()
        << "." << state.config.VersionMinor() << ")\n";
    out << "Script calls that change or ask:\n";
    for (const std::string& line : calls.Lines()) {
        out << "  " << shown(line) << "\n";
    }
    out << "Install: "
        << (installed       ? "completed"
            : state.aborted ? "stopped (BrakeInstall, or cancelled); everything was undone"
                            : "did not complete; everything was undone")
        << "\n";
    const Snapshot after_install = TakeSnapshot(s);
    out << "Changed by the install:\n";
    for (const Difference& d : Compare(before, after_install)) {
        out << "  " << d.what << " " << d.path << "\n";
    }
    // Nothing to remove: the install's changes were listed, and the result is 1.
    if (!installed) {
        return 1;
    }
    PrintFile(out, shown, "Uninstall script", files.UninstallScript());
    PrintFile(out, shown, "Restore file", files.RestoreFile());

    TerminalRevertView revert_view;
    uninstaller::KitRevertFlow removal(revert_view);
    // The removal is driven by the record the install left.
    if (removal.FormCreate(WriteRemovalRequest(files.Record()))) {
        while (!removal.WaitTimerTimer()) {
        }
    }
    // The record's absence marks a completed removal.
    const bool removed = !fs::exists(files.Record(), ec);
    out << "Removal: " << (removed ? "completed" : "did not complete; the mod stays installed")
        << "\n";
    // Compared with the state before the install, so a clean removal gives no differences and exit
    // status 0.
    const std::vector<Difference> left = Compare(before, TakeSnapshot(s));
    if (left.empty()) {
        out << "Every byte came back.\n";
        return 0;
    }
    out << "Not as before the install:\n";
    for (const Difference& d : left) {
        // The shown path is turned back into the scratch path, without a folder's trailing '/', so
        // it can match the resolved paths the CallLog kept.
        std::string real = d.path;
        for (const auto& [mark, folder] :
             {std::pair{"<game>/", s.game()}, std::pair{"<documents>/", s.documents()},
              std::pair{"<manager>/", s.manager()}}) {
            if (real.rfind(mark, 0) == 0) {
                real = folder + real.substr(std::string(mark).size());
            }
        }
        if (!real.empty() && real.back() == '/') {
            real.pop_back();
        }
        out << "  " << d.what << " " << d.path << calls.Remark(real) << "\n";
    }
    return 1;
}

} // namespace

// Exit status is 2 when the inputs are missing, the scratch setup cannot be made, or an exception
// stops the trial; otherwise it is RunInScratch's 1 or 0.
int RunTry(const TryOptions& options, std::istream& in, std::ostream& out, std::ostream& err) {
    std::error_code ec;
    if (!fs::exists(options.package, ec)) {
        err << "kit_script try: " << options.package << " does not exist\n";
        return 2;
    }
    if (!options.game.empty() && !fs::is_directory(options.game, ec)) {
        err << "kit_script try: the game folder " << options.game << " does not exist\n";
        return 2;
    }
    const RealManager real = FindRealManager();
    Scratch scratch;
    // A scratch folder that could not be made has nothing to remove, so this failure returns
    // before the cleanup below.
    try {
        scratch = MakeScratch(options);
    } catch (const std::exception& e) {
        err << "kit_script try: " << e.what() << "\n";
        return 2;
    }
    // Stays 2 if EnterScratch or RunInScratch throws; a script check failure also prints the
    // check's diagnostics.
    int status = 2;
    try {
        EnterScratch(scratch, real, options);
        status = RunInScratch(options, scratch, in, out, err);
    } catch (const modscript::ScriptCheckError& e) {
        err << e.Diagnostics() << "kit_script try: " << e.what() << "\n";
    } catch (const std::exception& e) {
        err << "kit_script try: " << e.what() << "\n";
    }
    // Runs after success and after any caught exception; errors while deleting are ignored.
    if (scratch.temporary) {
        fs::remove_all(scratch.root, ec);
    } else {
        out << "The scratch setup stays in " << scratch.root << "\n";
    }
    return status;
}

} // namespace dln::console
