/*
 * Binds the host functions that install and uninstall scripts call, and does their file, folder,
 * registry, ini and dialog work. Register builds the bindings from MakeBindings and wraps each
 * with Observed. It then sets the engine's include resolver, file access, library binder, event
 * hooks and memory limit, and keeps the engine so Cancel and BrakeInstallEx can stop it. Guarded
 * wraps every binding so library exceptions become catchable script errors. File-changing bindings
 * pass writes_ (policy, then journal) before touching disk. state_ collects what the installer
 * records for removal. In the uninstaller, files in state_.kept_files are left untouched, and
 * deleted_names_ remembers how deleted files were spelled.
 */
#include "modscript/script_host.h"

#include "modscript/script_check.h"

#include "common/builds.h"
#include "common/environment.h"
#include "common/file_ops.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "modscript/generated_files.h"
#include "modscript/mod_files.h"
#include "modscript/script_files.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/registry.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace dln::modscript {

namespace fs = std::filesystem;
using pascal::Call;
using pascal::ErrorType;
using pascal::ScriptError;

namespace {

// What one install or uninstall script may hold in strings, arrays and lists
// (a build setting).
constexpr std::size_t kScriptMemoryLimit = DLN_SCRIPT_MEMORY_LIMIT;

// Registers the script-visible objects behind Application and Self.
class ScriptObject : public pascal::HostObject {};
// Namespace-level objects with no members of their own, shared by every engine that Register
// binds.
ScriptObject g_application;
ScriptObject g_window;

// Errors of the system's own code become run-time errors a script may catch.
pascal::HostFunction Guarded(std::function<void(Call&)> fn) {
    // ScriptErrors pass on unchanged, so aborts keep their type; any other std::exception becomes
    // erCustomError carrying its message, and anything else propagates as thrown.
    return [fn = std::move(fn)](Call& c) {
        try {
            fn(c);
        } catch (const ScriptError&) {
            throw;
        } catch (const std::exception& e) {
            throw ScriptError(ErrorType::erCustomError, e.what());
        }
    };
}

std::string Arg(const Call& c, int i) {
    return std::string(c.string(i));
}

// GetRootFromIndex: any index outside 0..4 names no root.
std::optional<platform::RootKey> RootFromIndex(std::int64_t index) {
    switch (index) {
    case 0:
        return platform::RootKey::ClassesRoot;
    case 1:
        return platform::RootKey::CurrentUser;
    case 2:
        return platform::RootKey::LocalMachine;
    case 3:
        return platform::RootKey::Users;
    case 4:
        return platform::RootKey::CurrentConfig;
    default:
        return std::nullopt;
    }
}

// Names compared the way the case-blind file system of scripts sees them.
std::string FoldCase(std::string path) {
    // Only ASCII letters fold; bytes of non-ASCII letters compare exactly as written.
    for (char& ch : path) {
        if (ch >= 'A' && ch <= 'Z') {
            ch = static_cast<char>(ch - 'A' + 'a');
        }
    }
    return path;
}

} // namespace

int MessageDlgKind(int dlg_type) {
    static constexpr int kKinds[] = {mbWarning, mbError, mbInformation, mbQuestion, mbNoIcon};
    // An out-of-range type, negatives included, shows no icon; type 1 gives mbError.
    return dlg_type >= 0 && dlg_type < 5 ? kKinds[dlg_type] : mbNoIcon;
}

int MessageDlgButtons(int dlg_buttons) {
    static constexpr int kButtons[] = {mbOK,    mbAbortRetryIgnore, mbOKCancel, mbRetryCancel,
                                       mbYesNo, mbYesNoCancel};
    // Six button sets: 4 gives mbYesNo, and anything out of range gives OK alone.
    return dlg_buttons >= 0 && dlg_buttons < 6 ? kButtons[dlg_buttons] : mbOK;
}

int MessageDlgResult(int answer) {
    // mmr_ABORT, mmr_CANCEL, mmr_IGNORE, mmr_NO, mmr_OK, mmr_RETRY, mmr_YES
    switch (answer) {
    case idAbort:
        return 0;
    case idIgnore:
        return 2;
    case idNo:
        return 3;
    case idOK:
        return 4;
    case idRetry:
        return 5;
    case idYes:
        return 6;
    default:
        return 1; // Cancel, and a box that could not be shown at all
    }
}

void ScriptHost::LetEventsThrough() {
    // Painting on every line would cost more than the script itself.
    auto now = std::chrono::steady_clock::now();
    // At most one event pass per 30 ms, so however many lines run, events are processed about 33
    // times a second.
    if (now - last_events_ >= std::chrono::milliseconds(30)) {
        last_events_ = now;
        ui_.ProcessEvents();
    }
}

void ScriptHost::Cancel() {
    if (engine_ != nullptr) {
        // Before Register has set engine_, Cancel only sets the abort flag and asks the window to
        // close.
        engine_->stop();
    }
    state_.aborted = true;
    ui_.RequestTerminate();
}

void ScriptHost::BrakeInstallEx(const std::string& message) {
    if (engine_ != nullptr) {
        engine_->stop();
    }
    state_.aborted = true;
    // Unlike Cancel, the player is told why, with the script's own message.
    ShowMessageBox(message, mbWarning, mbOK);
    ui_.RequestTerminate();
}

std::string ScriptHost::FolderOrBrake(bool found, const std::string& path,
                                      const std::string& failure) {
    if (found) {
        return path;
    }
    // A failed lookup answers "" to the script, always together with a braked install.
    BrakeInstallEx(failure);
    return {};
}

const FolderLookup& ScriptHost::GameFolder() {
    // A lookup that failed is tried again on each call; a found one is kept for the host's life.
    if (!game_ || !game_->found) {
        game_ = LookupDLNPath();
    }
    return *game_;
}

const std::string& ScriptHost::CacheFolder() {
    // Empty means not yet looked up, so an empty CachePath is asked again each time.
    if (cache_.empty()) {
        cache_ = CachePath();
    }
    return cache_;
}

void ScriptHost::BeforeReplace(const std::string& resolved) {
    writes_.BeforeReplace(resolved);
}

bool ScriptHost::Kept(const std::string& path) const {
    // Lookups go through FileKey, the key kept_files holds; the empty test skips building a key
    // when nothing is kept.
    return !state_.kept_files.empty() && state_.kept_files.count(FileKey(path)) != 0;
}

bool ScriptHost::CopyFileEx(const std::string& from, const std::string& to, unsigned flags) {
    const bool installer = host_ == Host::Installer;
    // Only the uninstaller honours kept files; the installer copies over them as usual.
    if (!installer && Kept(to)) {
        return true; // a later mod's file now: its bytes stay
    }
    std::error_code ec;
    std::string target = to;
    // An error while checking existence counts as absent, so the remembered spelling is tried.
    if (!installer && !fs::exists(platform::resolve_path(to), ec)) {
        // A restore line names the file as the install script spelled it; once
        // the uninstall script has deleted the file, only the name it had
        // before tells which case the original comes back under.
        auto known = deleted_names_.find(FoldCase(platform::resolve_path(to)));
        if (known != deleted_names_.end()) {
            target = known->second;
        }
    }
    // Judged before anything happens to it: no backup, no question, no record
    // for a target the script may not write.
    const std::string resolved = platform::resolve_path(target);
    writes_.Allow(resolved);
    if (fs::is_regular_file(resolved, ec)) {
        // Backed up only by the installer, after SetDoBackup(true) and without pcfDontBackUp;
        // BackUpFile gets the script's own spelling to, not the resolved path.
        if (installer && state_.do_backup && (flags & pcfDontBackUp) == 0) {
            BackUpFile(state_, to, journal_);
        }
        // Without pcfOverwrite an existing target prompts the player; No returns false with
        // nothing copied or recorded, and any other answer goes on.
        if ((flags & pcfOverwrite) == 0 &&
            ShowMessageBox(Format(GetMessageString(3), {to}), mbWarning, mbYesNo) == idNo) {
            return false;
        }
    }
    BeforeReplace(resolved);
    // Set once, only by the installer with a journal; otherwise CopyFileReplacing gets an empty
    // extraction folder.
    if (installer && journal_ != nullptr && extraction_.empty()) {
        extraction_ = platform::resolve_path(CacheFolder());
    }
    const bool copied = CopyFileReplacing(from, resolved, extraction_);
    if (installer) {
        // Recorded whether or not the copy worked: removal then deletes what is there.
        if ((flags & pcfDeleteAfterInstall) != 0) {
            // pcfDeleteAfterInstall wins over registration: such a file gets no delete line even
            // without pcfDontRegister.
            state_.delete_after_install.push_back(to);
        } else if ((flags & pcfDontRegister) == 0) {
            state_.delete_lines.push_back(DeleteLine(to));
        }
    }
    return copied;
}

bool ScriptHost::DeleteFile(const std::string& name) {
    const std::string path = platform::resolve_path(name);
    // A kept file reports success untouched, so the uninstall script goes on as if it were
    // deleted.
    if (host_ == Host::Uninstaller && Kept(path)) {
        return true; // a later mod's file now: it stays
    }
    std::error_code ec;
    // Links and regular files are journaled first; a folder name is never removed here and answers
    // false.
    if (fs::is_symlink(path, ec) || fs::is_regular_file(path, ec)) {
        BeforeReplace(path);
    }
    const bool deleted = !fs::is_directory(path, ec) && fs::remove(path, ec);
    if (deleted) {
        platform::note_path_removed(path);
    }
    if (deleted && host_ == Host::Uninstaller) {
        // Keyed by the folded resolved path: after "Data/Cars.ini" is deleted, a restore line
        // naming "data/cars.ini" comes back as "Data/Cars.ini".
        deleted_names_[FoldCase(path)] = path;
    }
    return deleted;
}

bool ScriptHost::CreateDir(const std::string& name) {
    if (name.empty()) {
        // An empty name is a catchable script error rather than a quiet false.
        throw ScriptError(ErrorType::erCustomError, "Cannot create a folder without a name");
    }
    const std::string path = platform::resolve_path(name);
    std::error_code ec;
    // Only a folder not yet there passes the policy and journal; an existing one passes neither
    // and still answers true.
    if (!fs::is_directory(path, ec)) {
        writes_.BeforeCreateFolder(path);
    }
    if (fs::create_directories(path, ec)) {
        platform::note_path_created(path);
    }
    // True whenever a folder stands there afterwards; false if creation failed or the name is a
    // file.
    return fs::is_directory(path, ec);
}

bool ScriptHost::ShellExec(const std::string& file, const std::string& params, int show) {
    const bool started = ScriptShellExec(file, params, show, state_);
    // A started program may change files and folders, so the cached folder listings here and in
    // the policy are dropped.
    platform::forget_folder_listings();
    policy_.ForgetFolders();
    return started;
}

Bindings ScriptHost::MakeBindings() {
    Bindings b;
    b["SetDoBackup"] = Guarded([this](Call& c) { state_.do_backup = c.boolean(0); });
    b["tCopyFileEx"] = Guarded([this](Call& c) {
        // The Pascal set arrives as a bit mask of the pcf flags tested in CopyFileEx.
        c.result_boolean(CopyFileEx(Arg(c, 0), Arg(c, 1), static_cast<unsigned>(c.set(2))));
    });
    b["tCopyFile"] =
        Guarded([this](Call& c) { c.result_boolean(CopyFileEx(Arg(c, 0), Arg(c, 1), 0)); });
    b["tDeleteFile"] = Guarded([this](Call& c) { c.result_boolean(DeleteFile(Arg(c, 0))); });
    b["tFileExists"] = Guarded([](Call& c) {
        std::error_code ec;
        c.result_boolean(fs::is_regular_file(platform::resolve_path(c.string(0)), ec));
    });
    b["tCreateDir"] = Guarded([this](Call& c) { c.result_boolean(CreateDir(Arg(c, 0))); });
    b["tRemoveDir"] = Guarded([this](Call& c) {
        const std::string path =
            platform::without_trailing_slash(platform::resolve_path(c.string(0)));
        std::error_code ec;
        // With the second argument true, a folder that still has entries aborts the whole script;
        // Guarded passes the abort on unchanged.
        if (c.boolean(1) && fs::is_directory(path, ec) &&
            fs::directory_iterator(path, ec) != fs::directory_iterator()) {
            throw ScriptError::abort();
        }
        // Only a folder is removed; a link of that name stays as it is.
        if (fs::is_directory(fs::symlink_status(path, ec))) {
            writes_.BeforeRemoveTree(path);
        }
        // Noted as removed whatever DeleteFolder answers.
        const bool removed = DeleteFolder(path);
        platform::note_path_removed(path);
        c.result_boolean(removed);
    });
    b["BrakeInstallEx"] = Guarded([this](Call& c) { BrakeInstallEx(Arg(c, 0)); });
    b["BrakeInstall"] = Guarded([this](Call&) { BrakeInstallEx(GetMessageString(14)); });
    b["GetExtrPath"] = Guarded([this](Call& c) {
        // The installer's files sit in the files/ subfolder of the cache; the uninstaller gets the
        // cache folder itself.
        c.result_string(host_ == Host::Installer ? CacheFolder() + "files/" : CacheFolder());
    });
    b["GetSkinsPath"] = Guarded([this](Call& c) {
        FolderLookup f = LookupSkinsPath();
        c.result_string(FolderOrBrake(f.found, f.path, f.failure_text));
    });
    b["GetDLNUserDir"] = Guarded([this](Call& c) {
        FolderLookup f = LookupDLNUserDir();
        c.result_string(FolderOrBrake(f.found, f.path, f.failure_text));
    });
    b["GetDLNPath"] = Guarded([this](Call& c) {
        const FolderLookup& f = GameFolder();
        c.result_string(FolderOrBrake(f.found, f.path, f.failure_text));
    });
    b["GetModManagerPath"] = Guarded([](Call& c) { c.result_string(GetDLN_SMPath()); });
    b["CheckDlnVersion"] = Guarded([this](Call& c) {
        const FolderLookup& game = GameFolder();
        // After a failed lookup has braked the install, the build check still runs on this
        // relative name.
        std::string program = "bin/dln.exe";
        if (game.found) {
            program = GameProgramPath(game);
        } else {
            BrakeInstallEx(game.failure_text);
        }
        c.result_boolean(CheckFileBuild(program, BuildSeparators::DotOrComma,
                                        static_cast<int>(c.integer(0)),
                                        static_cast<int>(c.integer(1))));
    });
    b["CheckMMVersion"] = Guarded([](Call& c) {
        c.result_boolean(CheckFileBuild(ProgramPath(kManagerProgram), BuildSeparators::Dot,
                                        static_cast<int>(c.integer(0)),
                                        static_cast<int>(c.integer(1))));
    });
    b["GetLocalString"] = Guarded([](Call& c) {
        c.result_string(GetLocalString(c.string(0), static_cast<int>(c.integer(1))));
    });
    b["MessageDlg"] = Guarded([](Call& c) {
        int kind = MessageDlgKind(static_cast<int>(c.integer(2)));
        int buttons = MessageDlgButtons(static_cast<int>(c.integer(3)));
        c.result_integer(
            MessageDlgResult(ShowMessageBoxWithCaption(Arg(c, 0), Arg(c, 1), kind, buttons)));
    });
    b["ShowMessage"] = Guarded(
        [](Call& c) { ShowMessageBoxWithCaption(Arg(c, 0), ApplicationTitle(), mbNoIcon, mbOK); });
    b["isModInstalled"] = Guarded([](Call& c) {
        std::error_code ec;
        // Installed means its record file exists; an error while checking counts as not installed.
        c.result_boolean(fs::exists(ModFiles(Arg(c, 0)).Record(), ec));
    });
    b["AddUnInstallCodeBefore"] =
        Guarded([this](Call& c) { state_.before_code.push_back(Arg(c, 0)); });
    b["AddUnInstallCodeAfter"] =
        Guarded([this](Call& c) { state_.after_code.push_back(Arg(c, 0)); });
    b["SetAboutModInfo"] = Guarded([this](Call& c) {
        // Each about field keeps at most its first 255 bytes.
        auto cut = [&c](int i) { return std::string(c.string(i).substr(0, 255)); };
        state_.about = {cut(0), cut(1), cut(2), cut(3)};
    });
    b["SendToBackUp"] = Guarded([this](Call& c) {
        // Judged before backing up, so a refused file gets no backup; the policy sees the resolved
        // path, BackUpFile the name as written.
        writes_.Allow(platform::resolve_path(c.string(0)));
        BackUpFile(state_, Arg(c, 0), journal_);
    });
    b["ShellExec"] = Guarded([this](Call& c) {
        c.result_boolean(ShellExec(Arg(c, 0), Arg(c, 1), static_cast<int>(c.integer(2))));
    });
    b["RegReadString"] = Guarded([](Call& c) {
        // The fourth argument is the default, answered for a root index outside 0..4 or a missing
        // value.
        std::string value = Arg(c, 3);
        if (auto root = RootFromIndex(c.integer(0))) {
            if (auto v = platform::RegistryStore().read_string(*root, c.string(1), c.string(2))) {
                value = *v;
            }
        }
        c.result_string(value);
    });
    b["RegReadInteger"] = Guarded([](Call& c) {
        std::int64_t value = c.integer(3);
        if (auto root = RootFromIndex(c.integer(0))) {
            if (auto v = platform::RegistryStore().read_dword(*root, c.string(1), c.string(2))) {
                // The DWORD is read as signed 32-bit: 0xFFFFFFFF answers -1.
                value = static_cast<std::int32_t>(*v);
            }
        }
        c.result_integer(value);
    });
    b["RegReadBoolean"] = Guarded([](Call& c) {
        bool value = c.boolean(3);
        if (auto root = RootFromIndex(c.integer(0))) {
            if (auto v = platform::RegistryStore().read_dword(*root, c.string(1), c.string(2))) {
                // Any nonzero DWORD reads as true.
                value = *v != 0;
            }
        }
        c.result_boolean(value);
    });
    b["RegSectionExist"] = Guarded([](Call& c) {
        auto root = RootFromIndex(c.integer(0));
        // A root index outside 0..4 answers false without touching the registry.
        c.result_boolean(root && platform::RegistryStore().key_exists(*root, c.string(1)));
    });
    b["isBigRaceInstalled"] = Guarded([](Call& c) { c.result_boolean(IsGameUpdateInstalled()); });
    // A constant; no compiler is consulted.
    b["CompilerVersion"] = Guarded([](Call& c) { c.result_integer(17); });
    b["INI_ReadString"] = Guarded([](Call& c) {
        c.result_string(IniFile(platform::resolve_path(c.string(3)))
                            .ReadString(c.string(0), c.string(1), c.string(2)));
    });
    b["INI_ReadInteger"] = Guarded([](Call& c) {
        c.result_integer(
            IniFile(platform::resolve_path(c.string(3)))
                .ReadInteger(c.string(0), c.string(1), static_cast<std::int32_t>(c.integer(2))));
    });
    b["INI_ReadBool"] = Guarded([](Call& c) {
        c.result_boolean(IniFile(platform::resolve_path(c.string(3)))
                             .ReadBool(c.string(0), c.string(1), c.boolean(2)));
    });
    b["INI_WriteString"] = Guarded([this](Call& c) {
        const std::string file = platform::resolve_path(c.string(3));
        // Journaled as a whole-file replace before IniFile rewrites it.
        BeforeReplace(file);
        IniFile(file).WriteString(c.string(0), c.string(1), c.string(2));
    });
    b["INI_WriteInteger"] = Guarded([this](Call& c) {
        const std::string file = platform::resolve_path(c.string(3));
        BeforeReplace(file);
        IniFile(file).WriteInteger(c.string(0), c.string(1),
                                   static_cast<std::int32_t>(c.integer(2)));
    });
    b["INI_WriteBool"] = Guarded([this](Call& c) {
        const std::string file = platform::resolve_path(c.string(3));
        BeforeReplace(file);
        IniFile(file).WriteBool(c.string(0), c.string(1), c.boolean(2));
    });
    return b;
}

void ScriptHost::Register(pascal::Engine& engine, const std::string& include_folder) {
    engine_ = &engine;
    Bindings bindings = MakeBindings();
    for (auto& [name, fn] : bindings) {
        // Each binding is wrapped with its name before registration, so the observer wraps every
        // call a script makes.
        fn = Observed(name, std::move(fn), observer_);
    }
    // The forms library, when the program has it, binds these two anew.
    engine.bind_object("Application", &g_application);
    engine.bind_object("Self", &g_window);
    register_declarations(engine, host_, bindings);
    engine.set_include_resolver(
        IncludesFrom(include_folder, {},
                     host_ == Host::Uninstaller ? ScriptSource::Generated : ScriptSource::Author));
    engine.set_file_access(ScriptFileAccess(&writes_));
    // A trial loads no library; an install or a removal asks the player first.
    library_calls_ = std::make_unique<LibraryCalls>(
        ScriptsConfined() ? LibraryTrust::Refused : LibraryTrust::AskPlayer, &state_, this);
    library_calls_->SetCallObserver(observer_);
    engine.set_external_binder(library_calls_->Binder());
    // The window stays alive, and Cancel works, on every line, in a loop that
    // stays on one line and while a script sleeps.
    engine.set_line_hook([this](const std::string&, int) { LetEventsThrough(); });
    engine.set_pulse_hook([this] { LetEventsThrough(); });
    pascal::Limits limits = engine.limits();
    // Only the memory ceiling changes; the engine's other limits stay as they were.
    limits.max_memory = kScriptMemoryLimit;
    engine.set_limits(limits);
}

} // namespace dln::modscript
