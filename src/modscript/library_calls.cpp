/*
 * Answers the external routines a script declares. A fixed table gives a few Windows library
 * routines (message boxes, the tick count, folder, name and environment queries, file copy,
 * delete, folder creation and shell execution) host answers. Bind matches a declaration of a
 * Windows library against that table, checks that its parameter kinds agree and wraps the answer
 * with the observer. Routines of any other library throw when called if refused, are bound
 * natively if trusted, and otherwise are bound behind a question asked once per library, whose
 * answer is kept in answers_. File-changing answers reach the host through Routines, which throws
 * outside the installer and uninstaller.
 */
#include "modscript/library_calls.h"

#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "modscript/script_host.h"
#include "modscript/script_permissions.h"
#include "pascal/native/native_call.h"
#include "platform/paths.h"
#include "platform/user_dirs.h"

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace dln::modscript {

namespace fs = std::filesystem;
using pascal::Call;
using pascal::ErrorType;
using pascal::ScriptError;

namespace {

// Windows' way of handing out a text: written with its NUL into the buffer
// (the script's string; size says how much of it may be used) when it fits,
// answering its length; otherwise nothing is written and the answer is the
// size it needs, NUL included.
std::int64_t FillBuffer(const Call& c, int buffer, std::int64_t size, const std::string& text) {
    // room is the smaller of the script's size and its string's real length, so an overstated size
    // cannot write past the string. Example: text "abc" needs 4; with room 3 the answer is 4 and
    // nothing is written, with room 10 "abc" and its NUL are written and the answer is 3.
    const auto room =
        std::min<std::int64_t>(size, static_cast<std::int64_t>(c.string(buffer).size()));
    const auto needed = static_cast<std::int64_t>(text.size()) + 1;
    if (needed > room) {
        return needed;
    }
    c.fill_string(buffer, std::string_view(text.c_str(), text.size() + 1));
    return needed - 1;
}

// GetComputerNameA and GetUserNameA: the size in and out through a var
// parameter, a BOOL result.
void FillSizedBuffer(const Call& c, const std::string& text, bool size_counts_nul) {
    // written equals the text's length only when it fitted; otherwise it is that length plus one.
    // Example: "host" fitting gives 4, stored as 5 when the size counts the NUL; not fitting
    // stores 5, the size needed, and answers false.
    const std::int64_t written = FillBuffer(c, 0, c.integer(1), text);
    const bool fits = written == static_cast<std::int64_t>(text.size());
    c.set_integer(1, fits ? written + (size_counts_nul ? 1 : 0) : written);
    c.result_boolean(fits);
}

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    // Passing one byte less than the zeroed buffer keeps a final NUL even when the name is cut. A
    // failure answers an empty name.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

void AnswerMessageBox(Call& c, LibraryCalls&) {
    // MB_ICON* in the high nibble, the button set in the low one, the default
    // button above them: the flags of the system's own boxes.
    const auto flags = static_cast<int>(c.integer(3));
    std::string caption = std::string(c.string(2));
    if (caption.empty()) {
        caption = ApplicationTitle();
    }
    // An empty caption falls back to the application title; the box's own answer is the routine's
    // result.
    c.result_integer(
        ShowMessageBoxWithCaption(std::string(c.string(1)), caption, flags & 0xF0, flags & 0x30F));
}

void AnswerShellExecute(Call& c, LibraryCalls& calls) {
    // Answers as Windows does: above 32 when started, else an error number.
    constexpr int kStarted = 42, kFileNotFound = 2, kAccessDenied = 5, kNoAssociation = 31;
    // The operation is compared without letter case; an empty one counts as open.
    const std::string operation = platform::ascii_lower(c.string(1));
    if (!operation.empty() && operation != "open" && operation != "explore") {
        c.result_integer(kNoAssociation); // print, edit, runas: nothing here does them
        return;
    }
    const std::string file = std::string(c.string(2));
    // A file that gives nothing to start answers 2 before anything is tried.
    if (ClassifyStart(file).kind == StartKind::Nothing) {
        c.result_integer(kFileNotFound);
        return;
    }
    const bool started =
        calls.StartThroughShell(file, std::string(c.string(3)), static_cast<int>(c.integer(5)));
    c.result_integer(started ? kStarted : kAccessDenied);
}

void AnswerFolder(Call& c, const std::string& folder) {
    // The folder goes out without its trailing '/', into parameter 0, with parameter 1 as its
    // size.
    c.result_integer(FillBuffer(c, 0, c.integer(1), platform::without_trailing_slash(folder)));
}

} // namespace

const std::vector<WindowsRoutine>& windows_routines() {
    // Each row names the library as WindowsLibraryKey gives it, the Pascal declaration whose
    // parameter kinds a script's own declaration must share, and the answer. The A and W names of
    // a routine are separate rows sharing one answer. Built once, on first use.
    static const std::vector<WindowsRoutine> table = {
        {"user32",
         "function MessageBoxA(hWnd: Pointer; lpText, lpCaption: PChar; uType: Cardinal): "
         "Integer;",
         AnswerMessageBox},
        {"user32",
         "function MessageBoxW(hWnd: Pointer; lpText, lpCaption: PChar; uType: Cardinal): "
         "Integer;",
         AnswerMessageBox},
        {"kernel32", "function GetTickCount: Cardinal;",
         [](Call& c, LibraryCalls&) {
             const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                 std::chrono::steady_clock::now().time_since_epoch());
             // The cast keeps the low 32 bits, so the count wraps round as a Cardinal.
             c.result_integer(static_cast<std::uint32_t>(ms.count()));
         }},
        {"kernel32", "procedure Sleep(dwMilliseconds: Cardinal);",
         [](Call& c, LibraryCalls&) {
             pascal::script_sleep(c, static_cast<std::uint64_t>(c.integer(0)));
         }},
        {"kernel32", "function GetWindowsDirectoryA(lpBuffer: PChar; uSize: Cardinal): Cardinal;",
         [](Call& c, LibraryCalls&) { AnswerFolder(c, platform::windows_dir()); }},
        {"kernel32", "function GetSystemDirectoryA(lpBuffer: PChar; uSize: Cardinal): Cardinal;",
         [](Call& c, LibraryCalls&) { AnswerFolder(c, platform::windows_dir() + "system32"); }},
        {"kernel32", "function GetTempPathA(nBufferLength: Cardinal; lpBuffer: PChar): Cardinal;",
         [](Call& c, LibraryCalls&) {
             // The one folder Windows hands out with its separator.
             c.result_integer(FillBuffer(c, 1, c.integer(0), platform::temp_dir()));
         }},
        {"kernel32",
         "function GetEnvironmentVariableA(lpName, lpBuffer: PChar; nSize: Cardinal): Cardinal;",
         [](Call& c, LibraryCalls&) {
             const char* value = std::getenv(std::string(c.string(0)).c_str());
             // An unset variable answers 0 and writes nothing into the buffer.
             c.result_integer(value ? FillBuffer(c, 1, c.integer(2), value) : 0);
         }},
        {"kernel32", "function GetComputerNameA(lpBuffer: PChar; var nSize: Cardinal): Boolean;",
         [](Call& c, LibraryCalls&) { FillSizedBuffer(c, HostName(), false); }},
        {"advapi32", "function GetUserNameA(lpBuffer: PChar; var pcbBuffer: Cardinal): Boolean;",
         [](Call& c, LibraryCalls&) { FillSizedBuffer(c, platform::user_name(), true); }},
        {"kernel32",
         "function CopyFileA(lpExistingFileName, lpNewFileName: PChar; bFailIfExists: Boolean): "
         "Boolean;",
         [](Call& c, LibraryCalls& calls) {
             // Taken first, so the call throws outside the installer and uninstaller before the
             // target is even looked at.
             HostRoutines& host = calls.Routines("CopyFileA");
             const bool fail_if_exists = c.boolean(2);
             std::error_code ec;
             // The target is resolved like every script path; with bFailIfExists an existing
             // target answers false without any copy.
             if (fail_if_exists && fs::exists(platform::resolve_path(c.string(1)), ec)) {
                 c.result_boolean(false);
                 return;
             }
             // tCopyFileEx: judged, backed up and recorded as a script's copy.
             c.result_boolean(host.CopyFileEx(std::string(c.string(0)), std::string(c.string(1)),
                                              fail_if_exists ? 0u : pcfOverwrite));
         }},
        {"kernel32", "function DeleteFileA(lpFileName: PChar): Boolean;",
         [](Call& c, LibraryCalls& calls) {
             c.result_boolean(calls.Routines("DeleteFileA").DeleteFile(std::string(c.string(0))));
         }},
        {"kernel32",
         "function CreateDirectoryA(lpPathName: PChar; lpSecurityAttributes: Pointer): Boolean;",
         [](Call& c, LibraryCalls& calls) {
             HostRoutines& host = calls.Routines("CreateDirectoryA");
             // One folder, in a folder that is there; not one that is there already.
             const std::string path =
                 platform::without_trailing_slash(platform::resolve_path(c.string(0)));
             std::error_code ec;
             const fs::path parent = fs::path(path).parent_path();
             // False for an empty path, an existing one or a parent that is not a folder. Example:
             // "a/b/" becomes "a/b", whose parent "a" must be a folder; a bare "b" checks ".".
             if (path.empty() || fs::exists(path, ec) ||
                 !fs::is_directory(parent.empty() ? fs::path(".") : parent, ec)) {
                 c.result_boolean(false);
                 return;
             }
             c.result_boolean(host.CreateDir(path));
         }},
        {"shell32",
         "function ShellExecuteA(hWnd: Pointer; lpOperation, lpFile, lpParameters, lpDirectory: "
         "PChar; nShowCmd: Integer): Pointer;",
         AnswerShellExecute},
        {"shell32",
         "function ShellExecuteW(hWnd: Pointer; lpOperation, lpFile, lpParameters, lpDirectory: "
         "PChar; nShowCmd: Integer): Pointer;",
         AnswerShellExecute},
    };
    return table;
}

namespace {

// "kernel32" of "KERNEL32.DLL", "kernel32.dll" and "kernel32".
std::string WindowsLibraryKey(const std::string& library) {
    std::string key = platform::ascii_lower(library);
    if (key.ends_with(".dll")) {
        key.resize(key.size() - 4);
    }
    return key;
}

const WindowsRoutine* FindWindowsRoutine(const pascal::ExternalRoutine& routine) {
    const std::string library = WindowsLibraryKey(routine.library);
    const std::string symbol = platform::ascii_lower(routine.symbol);
    for (const WindowsRoutine& row : windows_routines()) {
        // Symbols compare without letter case; each row's symbol is read from its declaration on
        // every search, and the first matching row wins.
        if (row.library == library &&
            platform::ascii_lower(pascal::describe_external(row.declaration).symbol) == symbol) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace

pascal::HostFunction Observed(std::string name, pascal::HostFunction fn,
                              const CallObserver& observer) {
    // Without an observer the routine is bound as it is. With one, the observer sees the call
    // before (false) and after (true); a routine that throws skips the after call.
    if (!observer) {
        return fn;
    }
    return [name = std::move(name), fn = std::move(fn), observer](Call& c) {
        observer(name, c, false);
        fn(c);
        observer(name, c, true);
    };
}

bool IsWindowsLibrary(const std::string& library) {
    // Any ".dll" name counts, even one the table lacks, so such a library is never bound natively;
    // its routines answer by throwing.
    if (platform::ascii_lower(library).ends_with(".dll")) {
        return true;
    }
    const std::string key = WindowsLibraryKey(library);
    for (const WindowsRoutine& row : windows_routines()) {
        if (row.library == key) {
            return true;
        }
    }
    return false;
}

LibraryCalls::LibraryCalls(LibraryTrust trust, const ScriptRunState* state, HostRoutines* host)
    : trust_(trust), state_(state), host_(host) {}

HostRoutines& LibraryCalls::Routines(const char* routine) {
    if (host_ == nullptr) {
        throw ScriptError(ErrorType::erCustomError,
                          std::string("'") + routine +
                              "' changes files only in the installer and the uninstaller");
    }
    return *host_;
}

pascal::ExternalBinder LibraryCalls::Binder() {
    return [this](const pascal::ExternalRoutine& routine) { return Bind(routine); };
}

bool LibraryCalls::StartThroughShell(const std::string& file, const std::string& params, int show) {
    if (host_ != nullptr) {
        return host_->ShellExec(file, params, show);
    }
    // Outside the installer and uninstaller the shell start goes through ScriptShellExec, with
    // unnamed_ standing for the run when no state was given.
    return ScriptShellExec(file, params, show, state_ ? *state_ : unnamed_);
}

pascal::HostFunction LibraryCalls::Bind(const pascal::ExternalRoutine& routine) {
    if (IsWindowsLibrary(routine.library)) {
        const WindowsRoutine* row = FindWindowsRoutine(routine);
        // A routine the table lacks still binds, so a script that declares but never calls it
        // runs; only a call throws.
        if (!row) {
            return [symbol = routine.symbol, library = routine.library](Call&) {
                throw ScriptError(ErrorType::erCustomError,
                                  "'" + symbol + "' of the Windows library '" + library +
                                      "' is not available on Linux");
            };
        }
        // A table routine declared with other parameter kinds fails when bound, not when called.
        if (!pascal::same_native_shape(routine, pascal::describe_external(row->declaration))) {
            throw pascal::DeclarationError("'" + routine.symbol + "' of '" + routine.library +
                                           "' is answered as '" + row->declaration +
                                           "'; declare it with parameters of those kinds");
        }
        return Observed(
            routine.symbol, [this, answer = row->answer](Call& c) { answer(c, *this); }, observer_);
    }
    if (trust_ == LibraryTrust::Refused) {
        // Refused libraries bind too; the refusal comes at the first call.
        return [symbol = routine.symbol, library = routine.library](Call&) {
            throw ScriptError(ErrorType::erCustomError,
                              Format(GetMessageString(141), {library, symbol}));
        };
    }
    pascal::HostFunction native = pascal::native::bind_native(routine);
    if (trust_ == LibraryTrust::Trusted) {
        return native;
    }
    // Neither trusted nor refused: every call asks AllowLibrary first, which throws before the
    // native routine runs when the player says no.
    return [this, routine, native = std::move(native)](Call& c) {
        AllowLibrary(routine);
        native(c);
    };
}

void LibraryCalls::AllowLibrary(const pascal::ExternalRoutine& routine) {
    // Keyed by the lowercased library name, so each library is asked about once per LibraryCalls,
    // whichever of its routines comes first.
    const std::string key = platform::ascii_lower(routine.library);
    auto known = answers_.find(key);
    if (known == answers_.end()) {
        const ScriptRunState& run = state_ ? *state_ : unnamed_;
        const bool allowed = AskScriptQuestion(
            Format(GetMessageString(140), {run.config.ModName(), routine.library, routine.symbol}),
            run.silent);
        // A refusal is kept as well, so later calls of that library throw without asking again.
        known = answers_.emplace(key, allowed).first;
    }
    if (!known->second) {
        throw ScriptError(ErrorType::erCustomError,
                          Format(GetMessageString(141), {routine.library, routine.symbol}));
    }
}

} // namespace dln::modscript
