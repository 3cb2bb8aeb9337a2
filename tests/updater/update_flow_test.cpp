// The updater's flow without a window, in this process: what it shows and
// asks, the refusal without a key, and a cancelled download.

#include "updater/http_server.h"
#include "updater/patch_fixture.h"
#include "updater/signing.h"
#include "updater/update_flow.h"

#include "common/ini_file.h"
#include "common/language.h"
#include "common/message_box.h"
#include "format/format.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

namespace dln::test {
namespace {

namespace fs = std::filesystem;
using updater::FreshFetchFlow;

// Records every status line and question, and answers each question with DefaultAnswer for its
// buttons, so the flow runs without anyone clicking. The mutex guards both lists and terminated is
// atomic, because ClosingTheWindowStopsADownload runs the flow on another thread.
class RecordingView : public updater::UpdateView {
public:
    void SetStatus(const std::string& text) override {
        std::lock_guard lock(mutex);
        statuses.push_back(text);
    }
    int Ask(const std::string& text, int, int buttons) override {
        std::lock_guard lock(mutex);
        asked.push_back(text);
        return DefaultAnswer(buttons);
    }
    void Terminate() override { terminated = true; }

    std::mutex mutex;
    std::vector<std::string> statuses;
    std::vector<std::string> asked;
    std::atomic<bool> terminated{false};
};

class UpdateFlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::unsetenv("DLN_ANSWERS");
        box.InstallPrograms({"delta_apply"});
        fs::copy_file(HubProbe(143), box.manager() + "dln_hub");
        IniFile settings(box.manager() + "settings.ini");
        // The flow takes its server, version file name and patch name pattern from the manager's
        // settings.ini; the server is the local one each test fills in.
        settings.WriteString("update", "server", server.Url());
        settings.WriteString("update", "versionfile", "versions.ini");
        settings.WriteString("update", "newversionpatchname", "patch_%d_%d.7z");
    }

    Sandbox box;
    LocalHttpServer server;
    RecordingView view;
};

TEST_F(UpdateFlowTest, StatusLinesShowTheBytesReceived) {
    // 3 << 20 = 3145728 ';' bytes after the section; the checks below expect at least four
    // statuses, with a byte count after the message in the third.
    server.Set("/versions.ini", {200, "[143]\r\nnewverbui=143\r\n" + std::string(3 << 20, ';')});
    // A non-empty key line; WithoutAKeyEveryUpdateIsRefused shows that an empty one stops the flow
    // before any request.
    FreshFetchFlow flow(view, "RWQAAAAAAAAAAAAA");
    flow.FormShow();
    EXPECT_EQ(ApplicationTitle(), GetMessageString(81));
    // The load timer does its work once: the first call reports true, and any later call reports
    // false.
    EXPECT_TRUE(flow.LoadTimerTimer());
    EXPECT_FALSE(flow.LoadTimerTimer());
    flow.CheckForUpdates();
    // The flow's own Terminated state and the view's Terminate call must agree.
    EXPECT_TRUE(flow.Terminated());
    EXPECT_TRUE(view.terminated);
    ASSERT_GE(view.statuses.size(), 4u);
    EXPECT_EQ(view.statuses.front(), GetMessageString(74));
    EXPECT_EQ(view.statuses[1], GetMessageString(75));
    // While the file comes in, the status shows how much has arrived.
    const std::string received = GetMessageString(75) + "\n";
    EXPECT_EQ(view.statuses[2].substr(0, received.size()), received);
    EXPECT_EQ(view.statuses.back(), GetMessageString(75));
    // Exactly one question is put to the player.
    EXPECT_EQ(view.asked, std::vector<std::string>{GetMessageString(76)});
    // No download folder is left behind once the check ends.
    EXPECT_FALSE(Exists(updater::DownloadFolder()));
}

TEST_F(UpdateFlowTest, WithoutAKeyEveryUpdateIsRefused) {
    server.Set("/versions.ini", {200, "[143]\r\nnewverbui=150\r\n"});
    FreshFetchFlow flow(view, "");
    flow.CheckForUpdates();
    EXPECT_EQ(view.asked, std::vector<std::string>{GetMessageString(83)});
    EXPECT_TRUE(flow.Terminated());
    // Refused before the server is asked anything: its request log stays empty.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateFlowTest, ClosingTheWindowStopsADownload) {
    // A Silent reply, so CheckForUpdates is still waiting on the request when Cancel comes.
    server.Set("/versions.ini", {200, "", HttpReply::Mode::Silent});
    FreshFetchFlow flow(view, "RWQAAAAAAAAAAAAA");
    std::thread check([&] { flow.CheckForUpdates(); });
    // 300 ms lets the thread start its request before the cancel.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Timed from Cancel, so the limit counts only how fast the cancel takes effect.
    auto start = std::chrono::steady_clock::now();
    flow.Cancel();
    // join waits for CheckForUpdates to return; if the cancel did not reach the download, the test
    // would stay here until a time-out.
    check.join();
    // Well within the 20 s connect and 30 min total time-outs.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // A cancelled check neither asks anything nor terminates the view.
    EXPECT_TRUE(view.asked.empty());
    EXPECT_FALSE(view.terminated);
}

} // namespace
} // namespace dln::test
