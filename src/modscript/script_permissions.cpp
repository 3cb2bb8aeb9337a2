/*
 * Decides what a package's scripts may write and start. WritePlaces::Lookup collects the canonical
 * roots, JudgeWrite sorts one canonical path into Free, Ask or Never, and WritePolicy::Check ties
 * them together: it resolves the path (caching each folder's resolution), judges it, asks the
 * player once per folder and keeps the answers for the rest of the run. ClassifyStart decides what
 * a ShellExec name is, and ScriptShellExec opens it through the desktop or asks before running it.
 * The confinement root g_confined, set by ConfineScripts, is shared by every WritePlaces looked up
 * afterwards and by ScriptShellExec.
 */
#include "modscript/script_permissions.h"

#include "common/environment.h"
#include "common/file_ops.h"
#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "modscript/mod_files.h"
#include "pascal/engine.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/user_dirs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <system_error>

namespace dln::modscript {

namespace fs = std::filesystem;

namespace {

// path absolute, with every symbolic link and ".." of its existing part
// resolved; no trailing '/'.
std::string CanonicalOf(const std::string& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path.empty() ? "." : path, ec);
    // weakly_canonical resolves links and ".." only in the part of the path that exists; if it
    // fails, the path is only normalized lexically, so its links stay unresolved.
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    if (ec) {
        canonical = absolute.lexically_normal();
    }
    return platform::without_trailing_slash(canonical.string());
}

// path with a link in its last component replaced by what the link names, as
// many links deep as it goes (also a link to nothing yet, which a write would
// create); path itself when it names no link.
std::string FollowLinks(std::string path) {
    // The depth bound ends a loop of links; after 40 steps the path reached so far is returned.
    for (int depth = 0; depth < 40; ++depth) {
        std::error_code ec;
        if (!fs::is_symlink(path, ec)) {
            break;
        }
        const fs::path target = fs::read_symlink(path, ec);
        if (ec) {
            break;
        }
        // A relative link target is taken from the link's own folder, not from the current folder.
        path = target.is_absolute() ? target.string()
                                    : (fs::path(path).parent_path() / target).string();
    }
    return path;
}

// Matches on whole components: root "/games/a" contains "/games/a" and "/games/a/x" but not
// "/games/ab". An empty root (no home folder, no confinement) contains nothing.
bool Within(const std::string& path, const std::string& root) {
    if (root.empty()) {
        return false;
    }
    // Canonical paths carry no trailing '/', so "/" needs its own case: it contains every absolute
    // path.
    if (root == "/") {
        return !path.empty() && path.front() == '/';
    }
    return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

bool StrictlyWithin(const std::string& path, const std::string& root) {
    return path != root && Within(path, root);
}

// "http:", "mailto:" ...: a scheme of two or more characters, so that a
// Windows drive ("C:") stays a path.
std::optional<std::string> SchemeOf(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon < 2) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = text[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        // The first character must be a letter; digits, '+', '-' and '.' may only follow it.
        if (!(letter || (i > 0 && other))) {
            return std::nullopt;
        }
    }
    return platform::ascii_lower(text.substr(0, colon));
}

// Files the desktop would run rather than show, executable or not.
bool IsLauncherName(const std::string& path) {
    static constexpr const char* kSuffixes[] = {".desktop", ".exe", ".com", ".bat",
                                                ".cmd",     ".msi", ".sh"};
    const std::string lower = platform::ascii_lower(path);
    for (const char* suffix : kSuffixes) {
        if (lower.ends_with(suffix)) {
            return true;
        }
    }
    return false;
}

} // namespace

namespace {
std::string g_confined; // canonical; "" when scripts are not confined
} // namespace

void ConfineScripts(const std::string& root) {
    // An empty root lifts the confinement again.
    g_confined = root.empty() ? std::string() : CanonicalOf(root);
}

bool ScriptsConfined() {
    return !g_confined.empty();
}

bool AskScriptQuestion(const std::string& text, bool silent) {
    // In a silent run the answer is No without a box unless UnusedUnattendedAnswers reports
    // answers left.
    if (silent && !UnusedUnattendedAnswers()) {
        return false;
    }
    return ShowMessageBox(text, mbWarning, mbYesNo | mbDefButton2) == idYes;
}

WritePlaces WritePlaces::Lookup(Host host, const std::string& mod_id) {
    WritePlaces places;
    places.confined = g_confined;
    // Folders that are not found add no root.
    for (const FolderLookup& folder : {LookupDLNPath(), LookupDLNUserDir(), LookupSkinsPath()}) {
        if (folder.found) {
            places.free.push_back(CanonicalOf(folder.path));
        }
    }
    places.cache = CanonicalOf(CachePath());
    // The cache also sits inside the manager folder, where JudgeWrite's manager branch decides it
    // before this list is consulted.
    places.free.push_back(places.cache);
    places.manager = CanonicalOf(GetDLN_SMPath());
    if (const std::string home = platform::home_dir(); !home.empty()) {
        places.home = CanonicalOf(home);
    }
    // Own files exist only for the uninstaller of a known mod; otherwise writes to the manager's
    // backups fall under the manager rule.
    if (host == Host::Uninstaller && !mod_id.empty()) {
        const ModFiles files(mod_id);
        places.own = {CanonicalOf(files.BackupFolder()), CanonicalOf(files.BackupIndex())};
    }
    return places;
}

std::string AskedFolder(const std::string& canonical, WriteKind kind) {
    if (kind != WriteKind::File) {
        return canonical;
    }
    const std::size_t slash = canonical.rfind('/');
    // "/a/b" gives "/a"; "/x" has its slash at 0 and gives "/".
    return slash == std::string::npos || slash == 0 ? "/" : canonical.substr(0, slash);
}

Verdict JudgeWrite(const WritePlaces& places, const std::string& canonical, WriteKind kind) {
    const std::string folder = AskedFolder(canonical, kind);
    // Confinement is checked first, so in a trial even a game folder outside the root is refused.
    if (!places.confined.empty() && !Within(canonical, places.confined)) {
        return Verdict::Never;
    }
    // "/" and the home folder themselves, and the files right in them (the
    // shell's start-up files among them), are no place for a mod.
    for (const std::string& top : {std::string("/"), places.home}) {
        // With home "/home/u", both "/home/u" and "/home/u/.profile" are Never, while
        // "/home/u/games/x" goes on to the later rules.
        if (!top.empty() && (canonical == top || folder == top)) {
            return Verdict::Never;
        }
    }
    // Removing a tree that holds the manager or the home folder is refused, e.g. "/home" when home
    // is "/home/u".
    if (kind == WriteKind::Tree &&
        (Within(places.manager, canonical) || Within(places.home, canonical))) {
        return Verdict::Never;
    }
    // Own files are checked before the manager rule, so the mod's backups stay writable although
    // they lie in the manager folder.
    for (const std::string& own : places.own) {
        if (Within(canonical, own)) {
            return Verdict::Free;
        }
    }
    // The manager's programs, records and scripts: a mod that changed them
    // could change how other mods are removed.
    if (Within(canonical, places.manager)) {
        // The cache folder itself may only be created; replacing it as a file or removing it as a
        // tree is Never.
        const bool in_cache = StrictlyWithin(canonical, places.cache) ||
                              (canonical == places.cache && kind == WriteKind::Folder);
        return in_cache ? Verdict::Free : Verdict::Never;
    }
    for (const std::string& root : places.free) {
        // Likewise a free root itself may be created but not replaced or removed.
        if (StrictlyWithin(canonical, root) || (canonical == root && kind == WriteKind::Folder)) {
            return Verdict::Free;
        }
    }
    return Verdict::Ask;
}

std::string WritePolicy::Canonical(const std::string& path, bool follows_link) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (follows_link) {
        return CanonicalOf(FollowLinks(path));
    }
    // With a trailing '/', "." or ".." as its last component, the path has no name to keep, so it
    // is resolved whole.
    if (name.empty() || name == "." || name == "..") {
        return CanonicalOf(path);
    }
    // "x" gives ".", "/x" gives "/", and "a/b/c" gives "a/b".
    const std::string folder =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    // The key is the folder as written, so the same folder reached by two spellings is resolved
    // twice; ForgetFolders empties the cache.
    auto known = folders_.find(folder);
    if (known == folders_.end()) {
        known = folders_.emplace(folder, CanonicalOf(folder)).first;
    }
    // Keeps "/" plus a name from becoming "//name".
    return known->second == "/" ? "/" + name : known->second + "/" + name;
}

std::optional<bool> WritePolicy::EarlierAnswer(const std::string& folder) const {
    std::optional<bool> answer;
    std::size_t closest = 0;
    for (const auto& [asked, allowed] : answers_) {
        // The longest covering folder wins: a Yes for "/opt" and a No for "/opt/x" make "/opt/x/y"
        // No; on equal length the later entry wins.
        if (Within(folder, asked) && asked.size() >= closest) {
            closest = asked.size();
            answer = allowed;
        }
    }
    return answer;
}

void WritePolicy::Check(const std::string& path, WriteKind kind, bool follows_link) {
    // Places are looked up at the first write, with the ModID the configuration holds at that
    // moment.
    if (!places_) {
        places_ = WritePlaces::Lookup(host_, state_.config.ModID());
    }
    const std::string canonical = Canonical(path, follows_link);
    const Verdict verdict = JudgeWrite(*places_, canonical, kind);
    if (verdict == Verdict::Free) {
        return;
    }
    if (verdict == Verdict::Never) {
        throw pascal::ScriptError(pascal::ErrorType::erCustomError,
                                  Format(GetMessageString(102), {canonical}));
    }
    const std::string folder = AskedFolder(canonical, kind);
    std::optional<bool> allowed = EarlierAnswer(folder);
    // Only a question actually asked is recorded, so a Yes for "/opt/x" later covers "/opt/x/y/z"
    // without another question.
    if (!allowed) {
        allowed = AskScriptQuestion(
            Format(GetMessageString(100), {state_.config.ModName(), canonical, folder}),
            state_.silent);
        answers_.emplace_back(folder, *allowed);
    }
    if (!*allowed) {
        throw pascal::ScriptError(pascal::ErrorType::erCustomError,
                                  Format(GetMessageString(101), {canonical}));
    }
}

StartTarget ClassifyStart(const std::string& file_name) {
    if (file_name.empty()) {
        return {};
    }
    if (std::optional<std::string> scheme = SchemeOf(file_name)) {
        // Web addresses open through the desktop; any other scheme counts as a program and is
        // asked about.
        const bool web =
            *scheme == "http" || *scheme == "https" || *scheme == "ftp" || *scheme == "mailto";
        // Any other scheme is handed to whatever program claims it.
        return {web ? StartKind::Desktop : StartKind::Program, file_name};
    }
    const std::string path = platform::resolve_path(file_name);
    struct stat st {};
    // A name that stat cannot reach is Nothing unless it has no '/' and names a program on the
    // system's search.
    if (::stat(path.c_str(), &st) != 0) {
        // A bare name is a program looked up the way the system starts one.
        if (path.find('/') == std::string::npos) {
            if (std::optional<std::string> program = platform::locate_program(path)) {
                return {StartKind::Program, *program};
            }
        }
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        return {StartKind::Desktop, path};
    }
    // Anything that is neither a folder nor a regular file (a device, a pipe) starts nothing.
    if (!S_ISREG(st.st_mode)) {
        return {};
    }
    // "notes.txt" without the execute bit opens through the desktop; "setup.exe" is a program even
    // without that bit.
    const bool program = ::access(path.c_str(), X_OK) == 0 || IsLauncherName(path);
    return {program ? StartKind::Program : StartKind::Desktop, path};
}

bool ScriptShellExec(const std::string& file_name, const std::string& parameters, int show_state,
                     const ScriptRunState& state) {
    const StartTarget start = ClassifyStart(file_name);
    // A trial refuses desktop opens too; only Nothing passes on, and it answers false below
    // anyway.
    if (!g_confined.empty() && start.kind != StartKind::Nothing) {
        std::cerr << "ShellExec: a trial starts nothing: " << start.target << "\n";
        return false;
    }
    switch (start.kind) {
    case StartKind::Nothing:
        return false;
    case StartKind::Desktop:
        return platform::shell_open(start.target);
    case StartKind::Program:
        break;
    }
    const std::string& mod = state.config.ModName();
    // Message 103 names the parameters as well; message 104 is used when there are none.
    const std::string question =
        parameters.empty() ? Format(GetMessageString(104), {mod, start.target})
                           : Format(GetMessageString(103), {mod, start.target, parameters});
    if (!AskScriptQuestion(question, state.silent)) {
        std::cerr << "ShellExec: not allowed to start " << start.target << "\n";
        return false;
    }
    // A program target with a scheme (one not in the web list) is handed to the desktop once
    // allowed, not run directly.
    if (SchemeOf(start.target)) {
        return platform::shell_open(start.target);
    }
    return RunAndWait(start.target, parameters, show_state);
}

} // namespace dln::modscript
