/*
 * Checks the process helpers. split_command_line follows Windows quoting rules. run_and_wait and
 * run_for_status block until the child ends, and start_detached returns at once, leaving the child
 * in a session of its own. shell_open runs programs directly and hands other targets to an opener
 * found on PATH. Most tests use the recorder script, whose output file shows where and with what a
 * child actually ran.
 */
#include "platform/process.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace dln::platform {
namespace {

using testing::ScopedEnv;
using testing::slurp;
using testing::TempDir;
using testing::wait_for_file;

using Args = std::vector<std::string>;

// Example: a, two backslashes, a quote, then 'b c' and a closing quote. The two backslashes give
// one, and the quotes only group, so the result is one argument: a, one backslash, 'b c'.
TEST(SplitCommandLine, WindowsRules) {
    const std::pair<const char*, Args> cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"a b  c", {"a", "b", "c"}},
        {"\ta\tb\t", {"a", "b"}},
        {"\"a b\" c", {"a b", "c"}},
        {"x\"a b\"y z", {"xa by", "z"}},
        {"\"\"", {""}},
        {"a \"\" b", {"a", "", "b"}},
        // Backslashes are literal unless they precede a quote.
        {"C:\\Program Files\\x", {"C:\\Program", "Files\\x"}},
        {"a\\\\b", {"a\\\\b"}},
        {"\"C:\\dir\\\\\"", {"C:\\dir\\"}},
        // 2n backslashes + quote: n backslashes, the quote delimits.
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"a\\\\\\\\\"b\"", {"a\\\\b"}},
        // 2n+1 backslashes + quote: n backslashes and a literal quote.
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\\\"b", {"a\\\"b"}},
        {"\"a\\\"b c\"", {"a\"b c"}},
        // "" inside quotes: a literal quote, and the quoted part ends.
        {"\"a\"\"b\"", {"a\"b"}},
        {"\"a\"\" b\"", {"a\"", "b"}},
        {"\"a\"\"\"b c\"", {"a\"b c"}},
        {"\"\"\"a\"\"\"", {"\"a\""}},
        // A missing closing quote runs to the end.
        {"\"open quote", {"open quote"}},
        {"a\"b c", {"ab c"}},
        {"trailing\\", {"trailing\\"}},
        {"prm_14.12.2011_13.35.20", {"prm_14.12.2011_13.35.20"}},
        {"/i \"D:\\My Mods\\truck.dlnmi\"", {"/i", "D:\\My Mods\\truck.dlnmi"}},
    };
    for (const auto& [line, expected] : cases) {
        EXPECT_EQ(split_command_line(line), expected) << line;
    }
}

// A program that records its working folder and arguments into the file named
// by its first argument (atomically, so a poller never sees half of it).
const char* const recorder =
    "#!/bin/sh\n"
    "out=\"$1\"; shift\n"
    "{ pwd; cut -d' ' -f6 /proc/$$/stat; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; }"
    " > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n";

// Splits on newlines without a final empty piece: 'a\nb\n' gives two lines, and text without a
// trailing newline still yields its last line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

class Process : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = dir_.write("bin folder/record.sh", recorder, true).string();
        out_ = (dir_.path() / "out.txt").string();
    }
    TempDir dir_;
    std::string program_;
    std::string out_;
};

// slow exits with 3 after writing. run_and_wait still returns true, since it reports that the
// child ran, while run_for_status returns the code; a script that kills itself gives -1.
TEST_F(Process, RunAndWaitUsesTheProgramFolderAndWaits) {
    const std::string slow =
        dir_.write("slow/slow.sh", "#!/bin/sh\nsleep 0.3\necho done > \"$1\"\nexit 3\n", true)
            .string();
    EXPECT_TRUE(run_and_wait(slow, {out_}));
    EXPECT_EQ(slurp(out_), "done\n"); // written before the call returned
    EXPECT_EQ(run_for_status(slow, {out_}), 3);
    const std::string killed = dir_.write("killed.sh", "#!/bin/sh\nkill -KILL $$\n", true).string();
    EXPECT_EQ(run_for_status(killed, {}), -1);

    ASSERT_TRUE(std::filesystem::remove(out_));
    // Arguments with spaces, a quote, empty text, $HOME and * all come back literally, so no shell
    // expands them. got[0] shows the child ran in its program's folder; got[1], the session, is
    // not checked.
    EXPECT_TRUE(run_and_wait(program_, {out_, "a b", "quote\"d", "", "$HOME", "*"}));
    std::vector<std::string> got = lines(slurp(out_));
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got[0], (dir_.path() / "bin folder").string());
    EXPECT_EQ(got[2], "[a b]");
    EXPECT_EQ(got[3], "[quote\"d]");
    EXPECT_EQ(got[4], "[]");
    EXPECT_EQ(got[5], "[$HOME]");
    EXPECT_EQ(got[6], "[*]");
}

// A process that ignores SIGCHLD leaves no zombies to wait for. The output check right after the
// call shows run_and_wait still waited for the end. The old handler is restored before any
// expectation runs.
TEST_F(Process, RunAndWaitAlsoWaitsWhenChildSignalsAreIgnored) {
    const std::string slow =
        dir_.write("slow.sh", "#!/bin/sh\nsleep 0.3\necho done > \"$1\"\n", true).string();
    struct sigaction ignore {};
    struct sigaction old {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &old), 0);
    bool started = run_and_wait(slow, {out_});
    ::sigaction(SIGCHLD, &old, nullptr);
    EXPECT_TRUE(started);
    EXPECT_EQ(slurp(out_), "done\n");
}

// The relative program path is taken from the caller's working folder, yet the child's folder is
// recorded as the absolute program folder.
TEST_F(Process, RunAndWaitWithARelativeProgramPath) {
    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
    bool started = run_and_wait("bin folder/record.sh", {out_});
    ASSERT_EQ(::chdir(old), 0);
    EXPECT_TRUE(started);
    EXPECT_EQ(lines(slurp(out_)).at(0), (dir_.path() / "bin folder").string());
}

// An empty name, a missing file, a plain text file and a folder all fail in every starter;
// run_for_status then gives no value at all, not an exit code.
TEST_F(Process, ProgramsThatCannotStart) {
    const std::string plain = dir_.write("plain.txt", "not a program").string();
    const std::string broken =
        dir_.write("broken.sh", "#!/nonexistent/interpreter\n", true).string();
    for (const std::string& program :
         {std::string(), dir_.str() + "missing", plain, dir_.path().string()}) {
        EXPECT_FALSE(run_and_wait(program, {})) << program;
        EXPECT_FALSE(run_for_status(program, {}).has_value()) << program;
        EXPECT_FALSE(start_detached(program, {})) << program;
    }
    // The exec itself fails here; a detached start still learns of it.
    EXPECT_FALSE(start_detached(broken, {}));
    // A working folder that does not exist also makes start_detached fail.
    EXPECT_FALSE(start_detached(program_, {}, dir_.str() + "no such folder"));
}

TEST_F(Process, StartDetachedDoesNotWaitAndLeavesNoZombie) {
    // The gate is written only after start_detached has returned, and the waiter cannot reach the
    // recorder before that, so the call did not wait.
    const std::string gate = (dir_.path() / "gate").string();
    const std::string waiter = dir_.write("waiter.sh",
                                          "#!/bin/sh\nwhile [ ! -e \"$1\" ]; do sleep 0.02; done\n"
                                          "exec \"$2\" \"$3\" detached\n",
                                          true)
                                   .string();
    // The child blocks until the gate exists, so returning proves no waiting.
    ASSERT_TRUE(start_detached(waiter, {gate, program_, out_}));
    EXPECT_FALSE(std::filesystem::exists(out_));
    dir_.write("gate", "");
    ASSERT_TRUE(wait_for_file(out_));
    std::vector<std::string> got = lines(slurp(out_));
    ASSERT_EQ(got.size(), 3u);
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(got[0], cwd);                         // inherited working folder
    EXPECT_NE(got[1], std::to_string(::getsid(0))); // a session of its own
    EXPECT_EQ(got[2], "[detached]");
    // Nothing is left for us to reap.
    int status = 0;
    // errno is cleared so that ECHILD shows waitpid found no child at all, running or zombie.
    errno = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A given folder becomes the child's working folder. A name without a slash is looked up on PATH,
// which is replaced for this scope, so record.sh is found and an unknown name fails.
TEST_F(Process, StartDetachedInAGivenFolderAndThroughPath) {
    const std::string folder = dir_.mkdir("work here").string();
    ASSERT_TRUE(start_detached(program_, {out_}, folder));
    ASSERT_TRUE(wait_for_file(out_));
    EXPECT_EQ(lines(slurp(out_)).at(0), folder);

    ScopedEnv path("PATH", (dir_.path() / "bin folder").string() + ":/usr/bin:/bin");
    const std::string second = dir_.str() + "second.txt";
    ASSERT_TRUE(start_detached("record.sh", {second, "via path"}));
    ASSERT_TRUE(wait_for_file(second));
    EXPECT_EQ(lines(slurp(second)).at(2), "[via path]");
    EXPECT_FALSE(start_detached("no-such-program-dln", {}));
}

TEST_F(Process, ShellOpenStartsProgramsAndHandsDocumentsToTheOpener) {
    // A stand-in opener on PATH records what it was given.
    const std::string opened = dir_.str() + "opened.txt";
    // The opener prints each argument in brackets and renames its output into place, so the file
    // holds exactly what shell_open handed over.
    dir_.write("opener/xdg-open",
               "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" + opened +
                   ".tmp\" && mv \"" + opened + ".tmp\" \"" + opened + "\"\n",
               true);
    ScopedEnv path("PATH", (dir_.path() / "opener").string() + ":/usr/bin:/bin");

    ASSERT_TRUE(shell_open(program_, {out_, "x y"}));
    ASSERT_TRUE(wait_for_file(out_));
    EXPECT_EQ(lines(slurp(out_)).at(2), "[x y]");

    const std::string document = dir_.write("readme.txt", "text").string();
    // A document goes to the opener as its path alone; the extra argument is dropped.
    ASSERT_TRUE(shell_open(document, {"ignored"}));
    ASSERT_TRUE(wait_for_file(opened));
    EXPECT_EQ(slurp(opened), "[" + document + "]\n");

    std::filesystem::remove(opened);
    // A target starting with '-' is passed as './-rf', so the opener cannot read it as an option.
    ASSERT_TRUE(shell_open("-rf", {}));
    ASSERT_TRUE(wait_for_file(opened));
    EXPECT_EQ(slurp(opened), "[./-rf]\n");

    std::filesystem::remove(opened);
    ASSERT_TRUE(shell_open("https://example.org/a b", {}));
    ASSERT_TRUE(wait_for_file(opened));
    EXPECT_EQ(slurp(opened), "[https://example.org/a b]\n");

    // An empty target fails, and so does any target once PATH holds no opener.
    EXPECT_FALSE(shell_open("", {}));
    ScopedEnv no_opener("PATH", dir_.str() + "empty");
    EXPECT_FALSE(shell_open(document, {}));
}

} // namespace
} // namespace dln::platform
