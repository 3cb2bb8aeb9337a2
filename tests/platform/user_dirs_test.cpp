/*
 * Checks the home, XDG base, user-dirs and temp folder lookups against a fake home. The fixture
 * points HOME at a fresh TempDir and unsets the three XDG base variables, so every test starts
 * from the defaults. Tests stack further ScopedEnv objects on top, and these restore in reverse
 * order when their scope ends.
 */
#include "platform/test_support.h"
#include "platform/user_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace dln::platform {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

class UserDirs : public ::testing::Test {
protected:
    // Declared first so its path exists before home_env_ reads it; destruction runs in reverse, so
    // the variables are restored before the folder is removed.
    TempDir home_;
    ScopedEnv home_env_{"HOME", home_.path().string()};
    ScopedEnv config_env_{"XDG_CONFIG_HOME", std::nullopt};
    ScopedEnv data_env_{"XDG_DATA_HOME", std::nullopt};
    ScopedEnv cache_env_{"XDG_CACHE_HOME", std::nullopt};
};

TEST_F(UserDirs, BaseFoldersFollowXdgVariablesAndEndWithSlash) {
    const std::string home = home_.str();
    EXPECT_EQ(home_dir(), home);
    EXPECT_EQ(config_home(), home + ".config/");
    EXPECT_EQ(data_home(), home + ".local/share/");
    EXPECT_EQ(cache_home(), home + ".cache/");
    {
        ScopedEnv config("XDG_CONFIG_HOME", "/elsewhere/config");
        ScopedEnv data("XDG_DATA_HOME", "/elsewhere/data/");
        // A relative value is rejected, so cache_home falls back to HOME plus ".cache/".
        ScopedEnv cache("XDG_CACHE_HOME", "relative/is/ignored");
        EXPECT_EQ(config_home(), "/elsewhere/config/");
        EXPECT_EQ(data_home(), "/elsewhere/data/");
        EXPECT_EQ(cache_home(), home + ".cache/");
    }
    ScopedEnv tmp("TMPDIR", "/var/tmp");
    EXPECT_EQ(temp_dir(), "/var/tmp/");
    // This overrides tmp; no_tmp is destroyed first, then tmp restores the caller's original
    // TMPDIR.
    ScopedEnv no_tmp("TMPDIR", std::nullopt);
    EXPECT_EQ(temp_dir(), "/tmp/");
}

TEST_F(UserDirs, FallbacksWithoutUserDirsFile) {
    const std::string home = home_.str();
    EXPECT_EQ(desktop_dir(), home + "Desktop/");
    // This precondition proves that the next call is what creates the folder.
    EXPECT_FALSE(std::filesystem::exists(home + "Documents"));
    EXPECT_EQ(documents_dir(), home + "Documents/");
    // The documents folder is created when missing, as the Windows call does.
    EXPECT_TRUE(std::filesystem::is_directory(home + "Documents"));
}

TEST_F(UserDirs, ReadsUserDirsFileInTheConfigFolder) {
    // A separate folder shows the file is found through XDG_CONFIG_HOME rather than HOME/.config.
    TempDir config;
    ScopedEnv config_env("XDG_CONFIG_HOME", config.path().string());
    // The content covers a comment line, a music entry that is never queried, surrounding
    // whitespace, a CRLF ending and escaped quotes inside a value.
    config.write("user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                   "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                                   "  XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"  \r\n"
                                   "XDG_MUSIC_DIR=\"$HOME/Music\"\n");
    EXPECT_EQ(desktop_dir(), home_.str() + "Schreibtisch/");
    EXPECT_EQ(documents_dir(), home_.str() + "My \"Docs\"/");
    EXPECT_TRUE(std::filesystem::is_directory(home_.str() + "My \"Docs\""));
}

TEST_F(UserDirs, UserDirsValuesThatAreNotUsable) {
    const std::string home = home_.str();
    // Each case pairs the whole user-dirs.dirs text with the expected desktop_dir result.
    const std::pair<const char*, std::string> cases[] = {
        {"XDG_DESKTOP_DIR=\"/absolute/desk\"\n", "/absolute/desk/"},
        {"XDG_DESKTOP_DIR=\"$HOME/\"\n", home},
        // Relative, unquoted, unterminated and other variables fall back.
        {"XDG_DESKTOP_DIR=\"relative/desk\"\n", home + "Desktop/"},
        {"XDG_DESKTOP_DIR=$HOME/Unquoted\n", home + "Desktop/"},
        {"XDG_DESKTOP_DIR=\"$HOME/open\n", home + "Desktop/"},
        {"XDG_DESKTOP_DIR=\"$USER/x\"\n", home + "Desktop/"},
        {"XDG_DESKTOP_DIRX=\"$HOME/x\"\n", home + "Desktop/"},
        // The last assignment wins, as in the shell.
        {"XDG_DESKTOP_DIR=\"$HOME/one\"\nXDG_DESKTOP_DIR=\"$HOME/two\"\n", home + "two/"},
    };
    for (const auto& [content, expected] : cases) {
        // write truncates, so each case fully replaces the last file; with XDG_CONFIG_HOME unset,
        // HOME/.config is where the lookup reads.
        home_.write(".config/user-dirs.dirs", content);
        EXPECT_EQ(desktop_dir(), expected) << content;
    }
}

TEST_F(UserDirs, WindowsFolderIsAUserWritableFolderOfOurOwn) {
    std::string folder = windows_dir();
    // The path sits under data_home's default, because the fixture unsets XDG_DATA_HOME, and the
    // call itself creates it.
    EXPECT_EQ(folder, home_.str() + ".local/share/dustline-mod-manager/windows/");
    EXPECT_TRUE(std::filesystem::is_directory(folder));
}

} // namespace
} // namespace dln::platform
