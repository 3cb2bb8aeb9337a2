/*
 * Checks a lock keyed by identifier that lets one instance run at a time. While a holder lives, in
 * a child process or in this one, try_acquire with the same identifier returns null, and it
 * succeeds again once the holder is killed or its lock is reset. For every test the fixture points
 * XDG_RUNTIME_DIR at a fresh temporary folder, so lock files land there and can be listed. Other
 * tests check how identifiers become file names, and the fallback to TMPDIR.
 */
#include "platform/instance_lock.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

namespace dln::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// runtime_ is declared first, so it exists when runtime_env_ reads its path. Teardown runs in
// reverse: the variable is restored before the folder is removed.
class InstanceLockTest : public ::testing::Test {
protected:
    TempDir runtime_;
    ScopedEnv runtime_env_{"XDG_RUNTIME_DIR", runtime_.path().string()};
};

// A child process that holds the lock until it is killed.
pid_t hold_in_child(const std::string& identifier) {
    // The pipe carries one byte back from the child, '1' if it got the lock. The parent blocks
    // until the child has tried, so it never races the child's acquire.
    int ready[2];
    if (::pipe(ready) != 0) {
        return -1;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        auto lock = InstanceLock::try_acquire(identifier);
        char answer = lock ? '1' : '0';
        ssize_t ignored = ::write(ready[1], &answer, 1);
        (void)ignored;
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char answer = 0;
    ssize_t n = ::read(ready[0], &answer, 1);
    ::close(ready[0]);
    // A '0', or a pipe closed without a byte, means the child holds no lock. The child is then
    // killed and reaped, and -1 is returned so ASSERT_GT fails.
    if (n != 1 || answer != '1') {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

TEST_F(InstanceLockTest, SecondProcessIsRefusedUntilTheHolderDies) {
    pid_t holder = hold_in_child("kit_deploy single instance");
    ASSERT_GT(holder, 0);
    EXPECT_EQ(InstanceLock::try_acquire("kit_deploy single instance"), nullptr);
    // Another identifier is independent.
    EXPECT_NE(InstanceLock::try_acquire("another program"), nullptr);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_NE(InstanceLock::try_acquire("kit_deploy single instance"), nullptr);
}

TEST_F(InstanceLockTest, ReleasedWhenTheOwnerGoesAway) {
    auto first = InstanceLock::try_acquire("same");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(InstanceLock::try_acquire("same"), nullptr);
    first.reset();
    EXPECT_NE(InstanceLock::try_acquire("same"), nullptr);
}

TEST_F(InstanceLockTest, IdentifiersBecomeSafeFileNamesInTheRuntimeFolder) {
    // Each slash, backslash, space or newline becomes '_', and an empty name or one starting with
    // '.' gets a leading '_'. So '../../escape' turns into '.._.._escape' and then
    // '_.._.._escape', a plain name inside the runtime folder.
    const std::pair<const char*, const char*> cases[] = {
        {"Global\\DLN Installer", "Global_DLN_Installer.lock"},
        {"../../escape", "_.._.._escape.lock"},
        {"", "_.lock"},
        {".hidden", "_.hidden.lock"},
        {"a/b\nc", "a_b_c.lock"},
    };
    for (const auto& [identifier, file] : cases) {
        auto lock = InstanceLock::try_acquire(identifier);
        ASSERT_NE(lock, nullptr) << identifier;
        EXPECT_TRUE(std::filesystem::exists(runtime_.path() / file)) << identifier;
    }
    // The lock files stay after each lock is dropped at the end of its loop pass. The recursive
    // walk would also count any folder that a bad name had created.
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(runtime_.path())) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, std::size(cases)); // nothing landed elsewhere
}

TEST_F(InstanceLockTest, FallsBackToThePerUserTempFolder) {
    TempDir temp;
    ScopedEnv tmpdir("TMPDIR", temp.path().string());
    // An unset, relative or missing runtime folder each falls back to TMPDIR, where the name gets
    // the numeric user id and '-' in front.
    for (const char* runtime : {static_cast<const char*>(nullptr), "relative", "/no/such/folder"}) {
        ScopedEnv unset("XDG_RUNTIME_DIR",
                        runtime ? std::optional<std::string>(runtime) : std::nullopt);
        auto lock = InstanceLock::try_acquire("fallback");
        ASSERT_NE(lock, nullptr);
        EXPECT_TRUE(
            std::filesystem::exists(temp.path() / (std::to_string(::getuid()) + "-fallback.lock")));
    }
}

} // namespace
} // namespace dln::platform
