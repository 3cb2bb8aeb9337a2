/*
 * Applies a patch from its patch folder, which holds system/patch.ini, the texts in
 * system/language.lng, numbered data files in files/ and optional programs in run/. FormCreate
 * checks the folder and fills the caption, logo and status. PrepareTimerTimer counts kPrepareTicks
 * ticks, then asks the user and calls ApplyPatch on yes. ApplyPatch checks the manager build
 * against reqbuildn, runs the "before" program, copies each file to the destination listed in the
 * ini, runs "after" and reports success. A wrong build, an abort or a std::exception ends instead
 * in the text 9 message.
 */
#include "patcher/patch_flow.h"

#include "common/builds.h"
#include "common/environment.h"
#include "common/file_ops.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/user_dirs.h"

#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

namespace dln::patcher {

namespace fs = std::filesystem;

namespace {

// Abort at text 7: applying stops and text 9 reports it.
struct Aborted {};

// A wrong manager build: text 3 was shown, text 9 follows.
struct WrongBuild {};

// The index follows the order of kMacros in ExpandPathMacros: 0 is $mmp$ and 4 is $winappdata$;
// any higher index also gives config_home.
std::string FolderOfMacro(std::size_t index) {
    switch (index) {
    case 0:
        return GetDLN_SMPath();
    case 1:
        return platform::windows_dir();
    case 2:
        return platform::desktop_dir();
    case 3:
        return platform::documents_dir();
    default:
        return platform::config_home();
    }
}

// Replaces destination with a copy of source through a temporary file beside
// it, so a running program can be replaced and a failure leaves the old file
// whole. A new destination takes the source's execute bits.
void CopyReplacing(const std::string& source, const std::string& destination) {
    // The whole source is read into memory. An unreadable source throws, which CopyPatchFile turns
    // into the retry question.
    std::optional<std::string> data = platform::read_file(source);
    if (!data) {
        throw std::runtime_error("cannot read " + source);
    }
    struct stat st {};
    // Existence is recorded before the write, because afterwards the destination exists either
    // way.
    const bool existed = ::stat(destination.c_str(), &st) == 0;
    platform::write_file_atomic(destination, *data);
    struct stat source_st {};
    // Only a newly created file gets the source's execute bits, ORed into its own permission bits;
    // a new 0644 file copied from a 0755 source becomes 0755.
    if (!existed && ::stat(source.c_str(), &source_st) == 0 && (source_st.st_mode & 0111) != 0 &&
        ::stat(destination.c_str(), &st) == 0) {
        ::chmod(destination.c_str(), (st.st_mode & 07777) | (source_st.st_mode & 0111));
    }
}

} // namespace

std::string ExpandPathMacros(const std::string& path) {
    static constexpr const char* kMacros[] = {"$mmp$", "$windir$", "$windesktop$", "$winpersonal$",
                                              "$winappdata$"};
    // Matching uses the lowered copy, so "$MMP$" matches as well, and the rest of the path comes
    // from that copy too.
    const std::string lower = platform::ascii_lower(path);
    for (std::size_t i = 0; i < std::size(kMacros); ++i) {
        const std::string_view macro = kMacros[i];
        // A macro counts only at the very start: "$MMP$Data/X.ini" becomes GetDLN_SMPath()
        // followed by "data/x.ini".
        if (lower.compare(0, macro.size(), macro) == 0) {
            std::string folder = FolderOfMacro(i);
            std::error_code ignored;
            // The macro's folder is created if missing, and errors are ignored here.
            fs::create_directories(folder, ignored);
            return folder + lower.substr(macro.size());
        }
    }
    return path;
}

std::string OwnProgramFolder() {
    std::error_code ec;
    // On Linux, /proc/self/exe links to the running program; if it cannot be read, "./" is used,
    // relative to the working directory.
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("./") : platform::with_trailing_slash(exe.parent_path().string());
}

DeltaApplyFlow::DeltaApplyFlow(PatchView& view, std::string patch_folder)
    : view_(view), folder_(platform::with_trailing_slash(patch_folder)) {}

std::string DeltaApplyFlow::PatchIni() const {
    return platform::resolve_path(folder_ + "system/patch.ini");
}

std::string DeltaApplyFlow::Text(int number, const std::vector<std::string>& args) const {
    // Each call reads the patch's own language file again.
    std::string text = GetLocalStringFrom(platform::resolve_path(folder_ + "system/language.lng"),
                                          "strings", number);
    if (args.empty()) {
        return text;
    }
    // The args become FormatArg values and are substituted into the text; Format can throw
    // FormatError.
    std::vector<FormatArg> format_args(args.begin(), args.end());
    return Format(text, format_args);
}

bool DeltaApplyFlow::FormCreate() {
    struct stat st {};
    // A missing system folder, or one that is not a directory, gets a fixed English message, since
    // the language file lives in that folder.
    if (::stat(platform::resolve_path(folder_ + "system").c_str(), &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        ShowMessageBox("System Error! Wrong work folder!", mbError, mbOK);
        return false;
    }
    try {
        // Defaults to "0", and is reused in the caption, the question and the final messages.
        UpdateVersion = IniFile(PatchIni()).ReadString("general", "updateversion", "0");
        const std::string caption = Text(0, {UpdateVersion});
        SetApplicationTitle(caption);
        view_.SetCaption(caption);
        const std::string logo = platform::resolve_path(folder_ + "system/logo.png");
        if (!view_.LoadLogo(logo)) {
            throw std::runtime_error("The picture " + logo + " cannot be loaded.");
        }
        view_.SetStatus(Text(1));
        // The bar runs from 0 to 5 for the preparation ticks.
        view_.SetProgressMaximum(kPrepareTicks);
        view_.SetProgressPosition(0);
    } catch (const std::exception& e) {
        // The start cannot go on: its own message, and nothing is applied.
        ShowMessageBox(e.what(), mbError, mbOK);
        return false;
    }
    return true;
}

bool DeltaApplyFlow::PrepareTimerTimer() {
    // Ticks 1 to 4 return false; the fifth resets the bar and asks the question.
    view_.SetProgressPosition(++position_);
    if (position_ < kPrepareTicks) {
        return false;
    }
    position_ = 0;
    view_.SetProgressPosition(0);
    std::string question;
    try {
        // Text 6 receives the version and two line breaks as its arguments.
        question = Text(6, {UpdateVersion, "\r\n", "\r\n"});
    } catch (const std::exception& e) {
        ShowMessageBox(e.what(), mbError, mbOK);
        // Returns true even on failure, so the run ends without asking.
        return true;
    }
    if (ShowMessageBox(question, mbInformation, mbYesNo) == idYes) {
        ApplyPatch();
    }
    return true;
}

void DeltaApplyFlow::ApplyPatch() {
    try {
        view_.SetStatus(Text(2));
        // The required build defaults to 100 and is passed to BuildInRange as both bounds.
        const int required = IniFile(PatchIni()).ReadInteger("general", "reqbuildn", 100);
        const int build = GetFileBuildStrict(ProgramPath(kManagerProgram));
        if (!BuildInRange(build, required, required)) {
            ShowMessageBox(Text(3), mbError, mbOK);
            // WrongBuild skips the logging below, since its message was just shown, but text 9
            // still follows.
            throw WrongBuild{};
        }
        RunProgram("before");
        CopyPatchFiles();
        RunProgram("after");
        // The return skips the failure message that follows.
        ShowMessageBox(Text(8, {UpdateVersion}), mbInformation, mbOK);
        return;
    } catch (const WrongBuild&) {
    } catch (const Aborted&) {
    } catch (const std::exception& e) {
        std::fprintf(stderr, "delta_apply: %s\n", e.what());
    }
    std::string failed;
    try {
        // If the version cannot be formatted into text 9, the text is shown without arguments.
        failed = Text(9, {UpdateVersion});
    } catch (const FormatError&) {
        failed = Text(9);
    }
    ShowMessageBox(failed, mbError, mbOK);
}

void DeltaApplyFlow::RunProgram(const char* key) const {
    // An absent key gives an empty name and runs nothing. Otherwise run/<name> in the patch folder
    // is started, and the call waits for it to end.
    const std::string name = IniFile(PatchIni()).ReadString("run", key, "");
    if (!name.empty()) {
        // Whether it started is not looked at, as with any program run here.
        // The patch's own programs take none of this run's unattended
        // answers: those stay for the questions still to come.
        platform::run_and_wait(platform::resolve_path(folder_ + "run/" + name), {});
    }
}

void DeltaApplyFlow::CopyPatchFiles() {
    const IniFile ini(PatchIni());
    // Files are numbered from 1 to count; with the default mask, file 3 is read from
    // files/file3.dat. Zero or a negative count copies nothing and leaves the bar alone.
    const int count = ini.ReadInteger("general", "filesindex", 0);
    const std::string mask = ini.ReadString("general", "filesmask", "file%d.dat");
    if (count <= 0) {
        return;
    }
    view_.SetProgressMaximum(count);
    view_.SetProgressPosition(0);
    for (int i = 1; i <= count; ++i) {
        CopyPatchFile(i, mask);
        view_.SetProgressPosition(i);
        // After each file the bar advances and events are processed, so the window repaints during
        // long copies.
        view_.ProcessEvents();
    }
}

void DeltaApplyFlow::CopyPatchFile(int index, const std::string& mask) {
    // The destination comes from [files] file_<index>, with its macro expanded and the path then
    // resolved; a missing key gives an empty path.
    const std::string destination = platform::resolve_path(ExpandPathMacros(
        IniFile(PatchIni()).ReadString("files", "file_" + std::to_string(index), "")));
    // Text 5 receives the file name and the full destination path.
    view_.SetStatus(Text(5, {fs::path(destination).filename().string(), destination}));
    while (true) {
        try {
            CopyReplacing(folder_ + "files/" + Format(mask, {index}), destination);
            return;
        } catch (const std::exception&) {
            // The question below says the copy failed.
        }
        std::error_code ec;
        // Text 7 shows the destination only if it already exists; otherwise it gets an empty
        // string.
        const std::string shown = fs::exists(destination, ec) ? destination : std::string();
        // Retry copies again and Ignore skips only this file. Any other answer throws Aborted,
        // which ends the loop in CopyPatchFiles and leads to text 9 in ApplyPatch.
        switch (ShowMessageBox(Text(7, {shown}), mbWarning, mbAbortRetryIgnore)) {
        case idRetry:
            continue;
        case idIgnore:
            return;
        default:
            throw Aborted{};
        }
    }
}

} // namespace dln::patcher
