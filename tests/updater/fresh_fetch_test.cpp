// End to end: the real fresh_fetch against a local update server, then the
// real delta_applier it starts, all answered through DLN_ANSWERS.

#include "updater/http_server.h"
#include "updater/patch_fixture.h"
#include "updater/signing.h"

#include "common/builds.h"
#include "common/ini_file.h"
#include "common/language.h"
#include "format/format.h"
#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace dln::test {
namespace {

namespace fs = std::filesystem;

// The installed build is 143 (reqbuildn), and the two files are mapped to paths under the manager
// folder through $mmp$; after.sh is listed to run once the files are copied.
const char* const kPatchIni = "[general]\r\nupdateversion=1.5\r\nreqbuildn=143\r\nfilesindex=2\r\n"
                              "[run]\r\nafter=after.sh\r\n"
                              "[files]\r\nfile_1=$mmp$DLN_HUB\r\nfile_2=$mmp$Skins\\Logo.PNG\r\n";

// Each test starts from a sandbox with both programs installed, the build-143 probe as dln_hub,
// settings pointing at the local server, and a signed patch from 143 to 150 already published.
class FreshFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the test key no published file could carry a valid signature, so the tests are
        // skipped rather than failed.
        if (!HaveTestKey()) {
            GTEST_SKIP() << "built with a publisher's update key: nothing here can sign for it";
        }
        box.InstallPrograms({"fresh_fetch", "delta_apply"});
        fs::copy_file(HubProbe(143), M() + "dln_hub");
        fs::create_directories(M() + "Images");
        WriteFile(M() + "Skins/Logo.png", "old logo");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("DLN_HTTP_TIMEOUT", "3", 1);
        // The name settings are patterns: patch_%d_%d.7z filled with 143 and 150 gives
        // patch_143_150.7z, the name published at the end of SetUp.
        IniFile settings(M() + "settings.ini");
        settings.WriteString("general", "language", "english");
        SetServer(server.Url());
        settings.WriteString("update", "versionfile", "versions.ini");
        settings.WriteString("update", "newversionpatchname", "patch_%d_%d.7z");
        settings.WriteString("update", "patchinstallerupdatename", "pi_update_%d.7z");

        PatchSpec patch;
        patch.patch_ini = kPatchIni;
        // file1.dat carries the build-150 probe, so a patch that is applied makes dln_hub report
        // 150.
        patch.files = {{"file1.dat", ReadFile(HubProbe(150))}, {"file2.dat", "new logo"}};
        patch.run = {{"after.sh", "#!/bin/sh\necho after > after.txt\n"}};
        WritePatchFolder(box.root() + "/patch_src", patch);
        PackPatch(box.root() + "/patch_src", box.root() + "/patch.7z");
        Publish("patch_143_150.7z", ReadFile(box.root() + "/patch.7z"));
    }
    // Clears the environment variables so they do not reach tests that run later in the same
    // process.
    void TearDown() override {
        ::unsetenv("DLN_ANSWERS");
        ::unsetenv("DLN_HTTP_TIMEOUT");
    }

    void SetServer(const std::string& url) {
        IniFile(M() + "settings.ini").WriteString("update", "server", url);
    }
    // Serves the file and its signature.
    void Publish(const std::string& name, const std::string& content) {
        const std::string file = box.root() + "/" + name;
        WriteFile(file, content);
        Sign(file, TestSecretKey());
        server.Set("/" + name, {200, content});
        server.Set("/" + name + ".minisig", {200, ReadFile(file + ".minisig")});
    }
    void Versions(const std::string& text) { server.Set("/versions.ini", {200, text}); }

    // The answers are given in order to successive boxes. The status must be 0 even in the failure
    // tests, which all go through this method.
    RunResult Fetch(const char* answers) {
        RunResult r = RunAnswered(answers, M() + "fresh_fetch", {});
        EXPECT_EQ(r.status, 0) << r.err;
        return r;
    }
    // The same encoding as AnswerLine: CR dropped, LF written as a literal backslash-n.
    static std::string Line(const std::string& text, const char* answer) {
        std::string out;
        for (char c : text) {
            out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string() : std::string(1, c);
        }
        return out + " -> " + answer + "\n";
    }
    // The failed-download box: text 82 with the reason after it.
    static void ExpectFailure(const RunResult& r, const std::string& reason_part) {
        // Line adds the five characters " -> " plus the newline; cutting them off leaves the
        // expected start of the log, before the reason.
        const std::string head = Line(Format(GetMessageString(82), {"\n\n", ""}), "");
        const std::string prefix = head.substr(0, head.size() - 5);
        EXPECT_EQ(r.err.substr(0, prefix.size()), prefix) << r.err;
        EXPECT_NE(r.err.find(reason_part), std::string::npos) << r.err;
        // The log must end with the failure box answered ok.
        EXPECT_EQ(r.err.substr(r.err.size() - 7), " -> ok\n") << r.err;
    }
    std::string M() const { return box.manager(); }
    // Downloads land under the sandbox home's .cache/Temp/fresh_fetch/, one folder per patch
    // archive.
    std::string Downloads() const { return box.home() + ".cache/Temp/fresh_fetch/"; }

    Sandbox box;
    LocalHttpServer server;
};

// Three boxes appear in order. The patch question is ls_6 of PatchLanguage with "1.5", "\n" and
// "\n" filled in, which gives the second expected line.
TEST_F(FreshFetchTest, NewBuildIsFetchedUnpackedAndApplied) {
    Versions("[143]\r\npibreq=40\r\nnewverbui=150\r\n");
    RunResult r = Fetch("ok,yes,ok");
    EXPECT_EQ(r.err, Line(GetMessageString(77), "ok") +
                         Line("Apply patch 1.5?\nThe mod manager must be closed.\n", "yes") +
                         Line("Patch 1.5 has been applied.", "ok"));
    // The build is read from the probe's version record, so 150 shows the patch's dln_hub was
    // copied in.
    EXPECT_EQ(GetFileBuild(M() + "dln_hub", BuildSeparators::Dot), 150);
    EXPECT_EQ(ReadFile(M() + "Skins/Logo.png"), "new logo");
    const std::string patch = Downloads() + "patch_143_150/";
    // after.sh ran with the unpacked patch's run folder as its working folder, which is where
    // after.txt appears.
    EXPECT_EQ(ReadFile(patch + "run/after.txt"), "after\n");
    // The unpacked patch gets a copy of the delta_apply program under the name delta_applier.
    EXPECT_EQ(ReadFile(patch + "delta_applier"), ReadFile(M() + "delta_apply"));
    // The archive is kept after a success. pibreq=40 led to no pi_update request here, whereas 39
    // and 41 in VersionFileCases each fetch that archive.
    EXPECT_TRUE(Exists(Downloads() + "patch_143_150.7z"));
    // No patch-installer update was needed.
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/versions.ini", "/patch_143_150.7z",
                                                           "/patch_143_150.7z.minisig"}));
}

// Publishes pi_update_39 and pi_update_41, each holding a pi_marker.txt that names its own
// archive, so the manager folder afterwards shows which one was unpacked there.
TEST_F(FreshFetchTest, VersionFileCases) {
    for (int build : {39, 41}) {
        const std::string name = "pi_update_" + std::to_string(build) + ".7z";
        fs::create_directories(box.root() + "/pi_src");
        WriteFile(box.root() + "/pi_src/pi_marker.txt", name);
        PackPatch(box.root() + "/pi_src", box.root() + "/pi.7z");
        fs::remove_all(box.root() + "/pi_src");
        Publish(name, ReadFile(box.root() + "/pi.7z"));
    }
    struct Case {
        const char* what;
        std::string versions;
        const char* answers;
        std::string err;
        std::vector<std::string> requests;
        std::string marker; // pi_marker.txt in the manager folder afterwards
    };
    // "none" is message 76 answered ok; "cancel" is message 77, the offer of the new build,
    // answered cancel.
    const std::string none = Line(GetMessageString(76), "ok");
    const std::string cancel = Line(GetMessageString(77), "cancel");
    const std::vector<std::string> patch = {"/versions.ini", "/patch_143_150.7z",
                                            "/patch_143_150.7z.minisig"};
    // The first three cases stop after versions.ini. "pibreq above" unpacks pi_update_41 and then
    // downloads the patch before the question is cancelled; "pibreq below" unpacks pi_update_39
    // but asks for no patch, because newverbui equals the installed build.
    const std::vector<Case> cases = {
        {"no section for the build", "[142]\r\nnewverbui=150\r\n", "", none, {"/versions.ini"}, ""},
        {"empty version file", "", "", none, {"/versions.ini"}, ""},
        {"newest build lower than installed",
         "[143]\r\nnewverbui=120\r\n",
         "",
         none,
         {"/versions.ini"},
         ""},
        {"cancel at the question", "[143]\r\nnewverbui=150\r\n", "cancel", cancel, patch, ""},
        {"pibreq above",
         "[143]\r\npibreq=41\r\nnewverbui=150\r\n",
         "cancel",
         cancel,
         {"/versions.ini", "/pi_update_41.7z", "/pi_update_41.7z.minisig", "/patch_143_150.7z",
          "/patch_143_150.7z.minisig"},
         "pi_update_41.7z"},
        {"pibreq below",
         "[143]\r\npibreq=39\r\nnewverbui=143\r\n",
         "",
         none,
         {"/versions.ini", "/pi_update_39.7z", "/pi_update_39.7z.minisig"},
         "pi_update_39.7z"},
    };
    // The server logs requests across all cases, so seen marks where the current case's requests
    // begin.
    std::size_t seen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the marker keeps a marker left by an earlier case from counting for this one.
        fs::remove(M() + "pi_marker.txt");
        Versions(c.versions);
        RunResult r = Fetch(c.answers);
        EXPECT_EQ(r.err, c.err);
        std::vector<std::string> requests = server.Requests();
        EXPECT_EQ(
            std::vector<std::string>(requests.begin() + static_cast<long>(seen), requests.end()),
            c.requests);
        seen = requests.size();
        // Every one of these ends with the download folder deleted.
        EXPECT_FALSE(Exists(Downloads())) << c.what;
        EXPECT_EQ(Exists(M() + "pi_marker.txt") ? ReadFile(M() + "pi_marker.txt") : "", c.marker);
        // No case applies the patch, so the installed build stays 143.
        EXPECT_EQ(GetFileBuild(M() + "dln_hub", BuildSeparators::Dot), 143);
    }
}

TEST_F(FreshFetchTest, ServerAddressAndVersionFileName) {
    // The file name is appended to the server value as it stands.
    SetServer(server.Url() + "upd");
    server.Set("/updversions.ini", {200, "[143]\r\nnewverbui=143\r\n"});
    RunResult r = Fetch("");
    EXPECT_EQ(r.err, Line(GetMessageString(76), "ok"));
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"/updversions.ini"});

    // An empty file name names the download folder itself: no file to write.
    SetServer(server.Url());
    // With an empty versionfile the download fails with a reason mentioning fresh_fetch, and the
    // download folder is left in place.
    IniFile(M() + "settings.ini").WriteString("update", "versionfile", "");
    r = Fetch("");
    ExpectFailure(r, "fresh_fetch");
    EXPECT_TRUE(Exists(Downloads()));

    // The same for an empty patch name: the download folder and its files stay.
    IniFile(M() + "settings.ini").WriteString("update", "versionfile", "versions.ini");
    // Here versions.ini is downloaded first; the empty patch name then fails, and the fetched
    // versions.ini stays.
    IniFile(M() + "settings.ini").WriteString("update", "newversionpatchname", "");
    Versions("[143]\r\nnewverbui=150\r\n");
    r = Fetch("");
    ExpectFailure(r, "fresh_fetch");
    EXPECT_TRUE(Exists(Downloads() + "versions.ini"));
}

// Each case first restores the good archive and signature, then breaks exactly one thing through
// its arrange function.
TEST_F(FreshFetchTest, FailedDownloadsUnpackNothing) {
    Versions("[143]\r\nnewverbui=150\r\n");
    const std::string archive = ReadFile(box.root() + "/patch.7z");
    const std::string signature = ReadFile(box.root() + "/patch_143_150.7z.minisig");
    struct Case {
        const char* what;
        std::function<void()> arrange;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"404 for the archive", [&] { server.Remove("/patch_143_150.7z"); }, "404"},
        {"missing signature", [&] { server.Remove("/patch_143_150.7z.minisig"); }, "404"},
        {"tampered archive",
         [&] {
             // Replacing the last byte with 'x' keeps the size the same, but the signature no
             // longer matches.
             server.Set("/patch_143_150.7z", {200, archive.substr(0, archive.size() - 1) + "x"});
         },
         "signature does not match"},
        {"signature by another key",
         [&] {
             // A fresh key pair in a temporary folder signs the same archive, giving a well-formed
             // signature made by a key the program does not accept.
             TempDir other;
             MakeKeyPair(other.path());
             WriteFile(other.path() + "/a.7z", archive);
             Sign(other.path() + "/a.7z", other.path() + "/k.key");
             server.Set("/patch_143_150.7z.minisig",
                        {200, ReadFile(other.path() + "/a.7z.minisig")});
         },
         "another key"},
        {"truncated download",
         [&] {
             // Only the first 100 bytes are sent, under a Content-Length 4096 bytes larger.
             server.Set("/patch_143_150.7z",
                        {200, archive.substr(0, 100), HttpReply::Mode::Truncated});
         },
         "patch_143_150.7z"},
        {"server that does not answer",
         [&] {
             // The connection is accepted but never answered, so only the 3 s DLN_HTTP_TIMEOUT
             // ends the wait.
             server.Set("/patch_143_150.7z", {200, archive, HttpReply::Mode::Silent});
         },
         "patch_143_150.7z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Set("/patch_143_150.7z", {200, archive});
        server.Set("/patch_143_150.7z.minisig", {200, signature});
        c.arrange();
        auto start = std::chrono::steady_clock::now();
        RunResult r = Fetch("");
        // 2 s before the check, then at most the 3 s time-out per download.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        ExpectFailure(r, c.reason);
        // The download folder stays, cleaned of the archive; nothing was unpacked.
        EXPECT_TRUE(Exists(Downloads() + "versions.ini"));
        // The archive and its signature are removed after the failure, and no unpacked patch
        // folder exists.
        EXPECT_FALSE(Exists(Downloads() + "patch_143_150.7z"));
        EXPECT_FALSE(Exists(Downloads() + "patch_143_150.7z.minisig"));
        EXPECT_FALSE(Exists(Downloads() + "patch_143_150"));
        EXPECT_EQ(GetFileBuild(M() + "dln_hub", BuildSeparators::Dot), 143);
    }
}

TEST_F(FreshFetchTest, VersionFileThatCannotBeFetched) {
    // A silent versions.ini must end within the time-out; the fetch is then repeated against a
    // 404.
    server.Set("/versions.ini", {200, "", HttpReply::Mode::Silent});
    auto start = std::chrono::steady_clock::now();
    RunResult r = Fetch("");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    ExpectFailure(r, "versions.ini");
    server.Remove("/versions.ini");
    r = Fetch("");
    ExpectFailure(r, "404");
    // A failed versions.ini download leaves no versions.ini file behind.
    EXPECT_FALSE(Exists(Downloads() + "versions.ini"));
}

} // namespace
} // namespace dln::test
