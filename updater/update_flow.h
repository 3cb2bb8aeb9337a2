#pragma once
// The updater's flow (TMainFrm's work) as a plain class: check the version
// file on the update server, refresh the patch installer when the patch needs
// another build of it, fetch and unpack the patch and hand it to the patch
// installer. Every archive is checked against its minisign signature before
// anything of it is unpacked.
//
// CheckForUpdates blocks while it downloads and unpacks: the window runs it
// on a worker thread, and the view marshals what it is told to the window.

#include "updater/downloader.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

namespace dln::updater {

// What the flow shows and asks. Called on the thread that runs CheckForUpdates.
class UpdateView {
public:
    virtual ~UpdateView() = default;
    virtual void SetStatus(const std::string& text) = 0;
    // A message box (ShowMessageBox) on the window's thread; the answer.
    virtual int Ask(const std::string& text, int kind, int buttons) = 0;
    // Asks the application to end.
    virtual void Terminate() = 0;
};

// "Temp/fresh_fetch/" in the local application-data folder.
std::string DownloadFolder();

class FreshFetchFlow {
public:
    // trusted_key: the base64 line of the publisher's minisign public key;
    // empty when this build carries none (every update is refused then).
    FreshFetchFlow(UpdateView& view, std::string trusted_key)
        : view_(view), trusted_key_(std::move(trusted_key)) {}

    // FormShow: application title and first status line.
    void FormShow();
    // One LoadTimer tick: true only on the first one, when the check is due.
    bool LoadTimerTimer() { return run_once_++ == 0; }
    // The whole check; the errors it cannot handle end in a message box with
    // their own text, and the window stays open.
    void CheckForUpdates();

    bool Terminated() const { return terminated_; }
    // The window was closed: a running download or extraction stops soon and
    // the check ends without a word. Any thread.
    void Cancel() { cancelled_ = true; }

private:
    struct Ended {}; // leaves CheckForUpdates once the program is told to end

    void Run();
    [[noreturn]] void End();
    // Downloads server + name into the download folder; text 82 and the end
    // of the program when that fails.
    std::string DownloadFile(const std::string& name, const std::string& status);
    // Fetches NAME and NAME.minisig, checks the signature, unpacks into folder.
    void FetchAndExtract(const std::string& name, const std::string& folder,
                         const std::string& status);
    void ShowReceived(const std::string& status, std::uint64_t bytes);

    UpdateView& view_;
    std::string trusted_key_;
    std::string server_;
    std::string folder_;
    DownloadLimits limits_;
    std::atomic<bool> cancelled_{false};
    std::chrono::steady_clock::time_point last_shown_;
    bool shown_once_ = false;
    int run_once_ = 0;
    bool terminated_ = false;
};

} // namespace dln::updater
