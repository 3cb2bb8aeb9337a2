#include "installer/install_flow.h"

#include "archive/in_archive.h"
#include "common/builds.h"
#include "common/environment.h"
#include "common/file_ops.h"
#include "common/format.h"
#include "common/language.h"
#include "common/message_box.h"
#include "common/requests.h"
#include "modscript/generated_files.h"
#include "modscript/mod_files.h"
#include "modscript/mod_id.h"
#include "modscript/script_run.h"
#include "pascal/engine.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/paths.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>
#include <thread>

namespace dln::installer {

namespace fs = std::filesystem;

namespace {

// What a script usually changes: the game file at each payload file's place
// (GetExtrPath + X copied to GetDLNPath + X), and as many backups as there are
// such files already. Journaled in one go before the run, so that the copies
// need no sync of their own; anything else the script changes is journaled
// when it happens.
std::vector<std::string> ExpectedChanges(const std::string& mod_id) {
    std::vector<std::string> paths;
    const FolderLookup game = LookupDLNPath();
    if (!game.found) {
        return paths;
    }
    const std::string payload = CachePath() + "files/";
    // Each game folder is read once for all the files planned into it.
    platform::FolderListings listings;
    // Each payload folder's place in the game (resolved, with its '/'), and
    // whether it is there: nothing in a folder still to be made is looked up.
    struct Place {
        std::string folder;
        bool exists = false;
    };
    std::map<std::string, Place> places;
    places[""] = {platform::with_trailing_slash(platform::resolve_path(game.path)), true};
    std::error_code ec;
    int existing = 0;
    for (auto it = fs::recursive_directory_iterator(payload, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string relative = it->path().string().substr(payload.size());
        const std::size_t slash = relative.rfind('/');
        const std::string parent = slash == std::string::npos ? "" : relative.substr(0, slash);
        const std::string name = relative.substr(slash == std::string::npos ? 0 : slash + 1);
        const auto known = places.find(parent);
        if (known == places.end()) {
            continue; // below a folder that could not be read
        }
        const Place& in = known->second;
        if (it->is_directory(ec)) {
            Place& place = places[relative];
            if (in.exists) {
                place.folder = platform::resolve_path(in.folder + name + "/");
                place.exists = fs::is_directory(place.folder, ec);
            } else {
                place.folder = in.folder + name + "/";
            }
            continue;
        }
        if (!it->is_regular_file(ec)) {
            continue;
        }
        const std::string target =
            in.exists ? platform::resolve_path(in.folder + name) : in.folder + name;
        existing += in.exists && fs::is_regular_file(target, ec) ? 1 : 0;
        paths.push_back(target);
    }
    const modscript::ModFiles files(mod_id);
    for (int n = 0; n < existing; ++n) {
        paths.push_back(files.BackupFile(n));
    }
    return paths;
}

// A package that unpacks to more than the cache folder's file system has free.
struct NotEnoughSpace {
    std::uint64_t needed;
    std::uint64_t available;
};

} // namespace

void KitDeployFlow::Terminate() {
    terminated_ = true;
    view_.Terminate();
}

bool KitDeployFlow::FormCreate(const std::string& request_name) {
    SetApplicationTitle(GetLocalString("modoperation", 1));
    auto request = ReadOperationRequest(Operation::Install, request_name);
    if (!request) {
        Terminate();
        return false;
    }
    package_ = request->file;
    state_.silent = request->silent;
    view_.SetCaption(GetLocalString("modoperation", 5));
    view_.SetStatus(GetLocalString("modoperation", 0));
    state_.do_backup = false;
    state_.aborted = false;
    view_.SetProgressMaximum(2);
    ticks_ = 0;
    return true;
}

bool KitDeployFlow::WaitTimerTimer() {
    ++ticks_;
    view_.SetProgressPosition(ticks_);
    if (ticks_ < 2) {
        return false;
    }
    try {
        RunInstall();
    } catch (const std::exception& e) {
        // The one place where errors of the core become a message box, once
        // whatever the installation had changed is undone.
        std::string text = e.what();
        try {
            RollBack();
        } catch (const std::exception& undo) {
            text += std::string("\r\n\r\n") + undo.what();
        }
        ShowMessageBox(text, mbError, mbOK);
        Terminate();
    }
    return true;
}

void KitDeployFlow::RollBack() {
    if (journal_) {
        journal_->RollBack();
    }
}

void KitDeployFlow::ExtractPackage() {
    // The callback runs on 7-Zip's threads: it only stores the numbers, and
    // this thread moves them to the bar while it keeps the window painted.
    const std::string cache = GetDLN_SMPath() + "cashe";
    std::atomic<std::uint64_t> total{0}, position{0};
    auto progress = [&](archive::ProgressKind kind, std::uint64_t value) {
        if (kind == archive::ProgressKind::Total) {
            // The total comes before the first byte is written: a package that
            // cannot fit stops here and leaves nothing behind.
            std::error_code ec;
            const fs::space_info space = fs::space(cache, ec);
            if (!ec && space.available < value) {
                throw NotEnoughSpace{value, space.available};
            }
        }
        (kind == archive::ProgressKind::Total ? total : position).store(value);
    };
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        try {
            archive::ExtractWithBuiltInPassword(package_, cache, archive::PasswordSetting::Package,
                                                progress);
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
    });
    std::uint64_t shown_total = 0, shown_position = 0;
    auto show = [&] {
        const std::uint64_t t = total.load(), p = position.load();
        // The bar counts in 32-bit integers: scale sizes beyond that down.
        std::uint64_t scale = t / std::numeric_limits<std::int32_t>::max() + 1;
        if (t != shown_total) {
            shown_total = t;
            view_.SetProgressMaximum(static_cast<int>(t / scale));
        }
        if (p != shown_position) {
            shown_position = p;
            view_.SetProgressPosition(static_cast<int>(p / scale));
        }
    };
    while (!done.load()) {
        show();
        view_.ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    worker.join();
    show();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void KitDeployFlow::Refuse(const std::string& text, int kind) {
    ShowMessageBox(text, kind, mbOK);
    ClearCache();
    Terminate();
}

void KitDeployFlow::RunInstall() {
    view_.SetStatus(GetMessageString(2));
    view_.SetProgressPosition(0);
    view_.SetProgressMaximum(100);
    try {
        ExtractPackage();
    } catch (const NotEnoughSpace& e) {
        constexpr std::uint64_t kMB = 1024 * 1024;
        Refuse(Format(GetMessageString(112),
                      {package_, static_cast<std::int64_t>((e.needed + kMB - 1) / kMB),
                       static_cast<std::int64_t>(e.available / kMB), CachePath()}),
               mbError);
        return;
    }
    view_.SetProgressPosition(0);
    view_.SetMarquee();

    state_.config = ReadPackageConfig(CachePath() + "system/config.spcnf");
    const TPackageConfig& config = state_.config;
    if (!CheckFileBuild(ProgramPath(kManagerProgram), BuildSeparators::Dot,
                        config.MinManagerBuild(), config.MaxManagerBuild()) ||
        !modscript::IsModIdentifier(config.ModID())) {
        Refuse(GetMessageString(65), mbError);
        return;
    }
    view_.SetCaption(Format(GetLocalString("modoperation", 3), {config.ModName()}));
    std::error_code ec;
    if (fs::exists(modscript::ModFiles(config.ModID()).Record(), ec)) {
        Refuse(Format(GetMessageString(9), {config.ModID(), config.ModName()}), mbWarning);
        return;
    }
    if (!state_.silent) {
        AskTexts ask;
        ask.caption = Format(GetLocalString("modoperation", 3), {config.ModName()});
        ask.mod_name = config.ModName();
        ask.version = Format(GetLocalString("modoperation", 6),
                             {config.VersionMajor(), config.VersionMinor()});
        ask.author = Format(GetLocalString("modoperation", 7), {config.Author()});
        ask.comments = config.Comments();
        ask.question = GetLocalString("modoperation", 8);
        ask.install_button = GetLocalString("modoperation", 9);
        ask.cancel_button = GetLocalString("modoperation", 10);
        if (!view_.Confirm(ask)) {
            ClearCache();
            Terminate();
            return;
        }
    }
    view_.SetStatus(Format(GetMessageString(1), {config.ModName()}));
    const bool run = CompileAndExecute();
    // Whatever way the installation ended without being recorded, nothing of it stays.
    RollBack();
    if (!run) {
        Terminate();
    }
    if (cancelled_ && !state_.silent) {
        ShowMessageBox(Format(GetMessageString(110), {config.ModName()}), mbInformation, mbOK);
    }
}

void KitDeployFlow::Cancel() {
    if (cancel_.Cancel()) {
        cancelled_ = true;
    }
}

bool KitDeployFlow::CompileAndExecute() {
    state_.ResetForRun();
    const std::string& name = state_.config.ModName();
    const std::string& id = state_.config.ModID();
    const std::string main_file = CachePath() + "system/" + id + ".is";

    journal_ = std::make_unique<modscript::Journal>(modscript::OperationKind::Install, id, name);
    journal_->Plan(ExpectedChanges(id));
    pascal::Engine engine;
    modscript::ScriptHost host(modscript::Host::Installer, state_, *this, journal_.get());
    host.SetCallObserver(observer_);
    host.Register(engine, CachePath() + "system/");
    const modscript::CancelOffer::Scope offer = cancel_.Offer(host);
    return modscript::CompileAndRunScript(engine, main_file, modscript::ScriptSource::Author, name,
                                          state_.aborted, [this](bool completed) {
                                              cancel_.Withdraw();
                                              PSScriptAfterExecute(completed);
                                          });
}

void KitDeployFlow::PSScriptAfterExecute(bool completed) {
    if (!completed) {
        // Stopped by the script or failed: nothing of the installation stays
        // (the script's own message, or the failure's, tells the player).
        RollBack();
        return;
    }
    // A mod is recorded only with an uninstall script the uninstaller can
    // compile: otherwise it could never be removed, and the install fails.
    if (auto error = modscript::CheckUninstallScript(state_)) {
        throw std::runtime_error(Format(GetMessageString(89), {state_.config.ModName(), error->file,
                                                               error->line, error->text}));
    }
    const std::string id = state_.config.ModID();
    journal_->Plan(modscript::GeneratedFilePaths(id));
    modscript::WriteUninstallFiles(state_);
    modscript::DeleteTemporaryFiles(state_);
    // The payload's names in the cache go while the commit waits for the
    // disk: the game files shared with them are names of their own, and
    // nothing from here on reads the payload, whatever happens.
    std::jthread payload_removal([payload = CachePath() + "files"] { DeleteFolder(payload); });
    journal_->Commit();
    // From the record on the mod counts as installed: without it nothing stays.
    if (!modscript::WriteInstalledRecord(state_, platform::to_tdatetime(platform::local_now()))) {
        throw platform::FileError("cannot write " + modscript::ModFiles(id).Record());
    }
    journal_->Finish();
    ClearCache();
    view_.SetStatus(GetMessageString(7));
    if (!state_.silent) {
        ShowMessageBox(Format(GetMessageString(8), {state_.config.ModName()}), mbInformation, mbOK);
    }
    Terminate();
}

} // namespace dln::installer
