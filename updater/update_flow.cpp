/*
 * Runs the whole update check on the calling thread. Run reads the update settings, downloads the
 * version file and looks up the section for the installed manager build. It may refresh the patch
 * installer first, then fetches, verifies and unpacks the patch, asks for confirmation and starts
 * a copy of the patch installer. Every path out of Run is an exception. Failed carries a reason
 * that CheckForUpdates shows before ending; Ended means the program was told to end or the check
 * was cancelled; any other std::exception is shown and the window stays open.
 */
#include "updater/update_flow.h"

#include "archive/in_archive.h"
#include "common/builds.h"
#include "common/environment.h"
#include "common/file_ops.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "common/message_box.h"
#include "common/settings.h"
#include "format/format.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/user_dirs.h"
#include "updater/minisign.h"

#include <chrono>
#include <filesystem>

namespace dln::updater {

namespace fs = std::filesystem;

namespace {

std::string WithoutSlash(std::string folder) {
    if (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// A failed download or a failed check: the reason goes into text 82.
struct Failed {
    std::string reason;
};

} // namespace

std::string DownloadFolder() {
    return platform::cache_home() + "Temp/fresh_fetch/";
}

void FreshFetchFlow::FormShow() {
    SetApplicationTitle(GetMessageString(81));
    view_.SetStatus(GetMessageString(74));
}

void FreshFetchFlow::CheckForUpdates() {
    try {
        try {
            Run();
        } catch (const Failed& failed) {
            // Showing the reason and then calling End makes a failed check end the program; End's
            // Ended is caught by the outer try.
            view_.Ask(Format(GetMessageString(82), {"\n\n", failed.reason}), mbError, mbOK);
            End();
        }
    } catch (const Ended&) {
    } catch (const std::exception& e) {
        // What the check cannot handle: its own message, and the window stays.
        view_.Ask(e.what(), mbError, mbOK);
    }
}

void FreshFetchFlow::End() {
    terminated_ = true;
    view_.Terminate();
    throw Ended{};
}

void FreshFetchFlow::ShowReceived(const std::string& status, std::uint64_t bytes) {
    // A few lines a second are enough for the eye and cheap for the window.
    const auto now = std::chrono::steady_clock::now();
    // At most one update every 100 ms, and the first call always shows. Bytes are shown in whole
    // KiB, so 5000 bytes shows 4.
    if (shown_once_ && now - last_shown_ < std::chrono::milliseconds(100)) {
        return;
    }
    shown_once_ = true;
    last_shown_ = now;
    view_.SetStatus(status + "\n" +
                    Format(GetMessageString(84), {static_cast<std::int64_t>(bytes / 1024)}));
}

std::string FreshFetchFlow::DownloadFile(const std::string& name, const std::string& status) {
    const std::string file = folder_ + name;
    try {
        HttpGet(
            server_ + name, file, limits_,
            [&](std::uint64_t bytes) { ShowReceived(status, bytes); }, &cancelled_);
    } catch (const DownloadError& e) {
        // A cancelled download also arrives as DownloadError; checking the flag turns it into a
        // silent end instead of an error box.
        if (cancelled_) {
            throw Ended{};
        }
        throw Failed{e.what()};
    }
    view_.SetStatus(status);
    return file;
}

void FreshFetchFlow::FetchAndExtract(const std::string& name, const std::string& folder,
                                     const std::string& status) {
    const std::string archive = folder_ + name;
    const std::string signature = archive + ".minisig";
    // An empty name would make the archive's path the download folder itself.
    auto clean = [&] {
        std::error_code ignored;
        if (!name.empty()) {
            fs::remove(archive, ignored);
        }
        fs::remove(signature, ignored);
    };
    try {
        DownloadFile(name, status);
        DownloadFile(name + ".minisig", status);
        std::optional<std::string> text = platform::read_file(signature);
        if (!text) {
            throw Failed{"Cannot read " + signature};
        }
        // The key is parsed on each call, so a malformed trusted key also comes out as a
        // SignatureError naming the archive.
        VerifyFileSignature(archive, *text, ParsePublicKey(trusted_key_));
    } catch (const SignatureError& e) {
        // Nothing unverified stays in the download folder.
        clean();
        throw Failed{name + ": " + e.what()};
    } catch (const Failed&) {
        clean();
        throw;
    }
    // Extraction starts only after the signature has passed; the progress callback throws Ended
    // once Cancel is called, which stops it early.
    archive::ExtractWithBuiltInPassword(archive, folder, archive::PasswordSetting::Patch,
                                        [this](archive::ProgressKind, std::uint64_t) {
                                            if (cancelled_) {
                                                throw Ended{};
                                            }
                                        });
}

void FreshFetchFlow::Run() {
    view_.SetStatus(GetMessageString(75));
    // Without a key no archive could be verified, so the check refuses before any download.
    if (trusted_key_.empty()) {
        view_.Ask(GetMessageString(83), mbError, mbOK);
        End();
    }
    const settings::UpdateSettings update = settings::Update();
    server_ = update.server;
    folder_ = DownloadFolder();
    fs::create_directories(folder_);
    limits_ = DownloadLimitsFromEnvironment();

    const std::string version_file = DownloadFile(update.version_file, GetMessageString(75));
    const int manager_build = GetFileBuildStrict(ProgramPath(kManagerProgram));
    const int patcher_build = GetFileBuildStrict(ProgramPath(kPatcherProgram));
    const IniFile versions(version_file);
    const std::string section = std::to_string(manager_build);
    // Both values fall back to the installed builds, so a version file with no section for this
    // build (manager build 120 reads section "120") changes nothing and leads to the "no update"
    // answer.
    const int pibreq = versions.ReadInteger(section, "pibreq", patcher_build);
    const int newverbui = versions.ReadInteger(section, "newverbui", manager_build);

    // A different patch installer build named for this manager build is fetched and unpacked into
    // GetDLN_SMPath() before the patch itself.
    if (pibreq != patcher_build) {
        FetchAndExtract(Format(update.patch_installer_update_name, {pibreq}), GetDLN_SMPath(),
                        GetMessageString(75));
    }
    // A newest build below the installed one offers nothing either.
    if (newverbui <= manager_build) {
        view_.Ask(GetMessageString(76), mbInformation, mbOK);
        DeleteFolder(WithoutSlash(folder_));
        End();
    }
    const std::string patch_name =
        Format(update.new_version_patch_name, {manager_build, newverbui});
    const std::string status = GetMessageString(78);
    view_.SetStatus(status);
    // The patch unpacks into a folder named after the archive without its extension, so "a.zip"
    // goes into folder_ + "a/".
    const std::string patch_folder = folder_ + fs::path(patch_name).stem().string() + "/";
    FetchAndExtract(patch_name, patch_folder, status);

    // Each refusal deletes the whole download folder before ending.
    if (view_.Ask(GetMessageString(77), mbWarning, mbOKCancel) == idCancel) {
        DeleteFolder(WithoutSlash(folder_));
        End();
    }
    const std::string applier = patch_folder + "delta_applier" + kExeSuffix;
    // The patch installer is started from a copy named delta_applier in the patch folder; a copy
    // left by an earlier run is overwritten.
    fs::copy_file(ProgramPath(kPatcherProgram), applier, fs::copy_options::overwrite_existing);
    // The patch installer answers from what this run left unused.
    PassOnUnusedAnswers();
    platform::shell_open(applier);
    // Ending after the launch leaves CheckForUpdates through Ended, so the updater quits as soon
    // as the installer has been started.
    End();
}

} // namespace dln::updater
