/*
 * Tests the platform clock and console helpers. The clock tests convert between std::tm and a day
 * count from 1899-12-30, where the fraction is the time of day, and read local time under a scoped
 * TZ. The format tests check that date and time formats follow the environment's locale without
 * changing the process locale. The console test checks that the title is written only when stdout
 * is a terminal. moment builds tm values, ScopedZone swaps the zone, title_to points stdout at a
 * descriptor, and drain reads back whatever reached it.
 */
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <locale.h>
#include <pty.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <limits>

namespace dln::platform {
namespace {

using testing::ScopedEnv;

// Takes the calendar year and month and stores them the way std::tm expects. Nothing is
// normalised, so month 13 reaches to_tdatetime as given.
std::tm moment(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(Clock, TDateTimeCountsDaysSince18991230) {
    // Each value is whole days since 1899-12-30 plus the time as a day fraction. For 2011-12-14
    // 13:35:20 the fraction is 13*3600+35*60+20 = 48920 seconds over 86400.
    const std::pair<std::tm, double> cases[] = {
        {moment(1899, 12, 30), 0.0},
        {moment(1899, 12, 31, 12), 1.5},
        {moment(1900, 1, 1), 2.0},
        {moment(2000, 1, 1), 36526.0},
        {moment(2011, 12, 14, 13, 35, 20), 40891.0 + 48920.0 / 86400.0},
        {moment(2012, 2, 29, 6), 40968.25},
        {moment(2011, 13, 1), 40909.0}, // month 13 is January of the next year
        // Before the epoch the time of day still counts forward.
        {moment(1899, 12, 29), -1.0},
        {moment(1899, 12, 29, 6), -1.25},
        {moment(1899, 12, 28, 18), -2.75},
    };
    for (const auto& [t, expected] : cases) {
        EXPECT_NEAR(to_tdatetime(t), expected, 1e-9) << std::asctime(&t);
    }
}

TEST(Clock, TDateTimeBackToTheDateAndTime) {
    const auto fields = [](const std::tm& t) {
        return std::array<int, 6>{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                                  t.tm_hour,        t.tm_min,     t.tm_sec};
    };
    // A value a hair below a whole day comes back as midnight of that day. NaN and out-of-range
    // values come back as 1899-12-30 00:00:00.
    const std::pair<double, std::array<int, 6>> cases[] = {
        {0.0, {1899, 12, 30, 0, 0, 0}},
        {40891.0 + 48920.0 / 86400.0, {2011, 12, 14, 13, 35, 20}},
        {40968.25, {2012, 2, 29, 6, 0, 0}},
        {-1.25, {1899, 12, 29, 6, 0, 0}},
        {-2.75, {1899, 12, 28, 18, 0, 0}},
        {45001.0 - 1e-9, {2023, 3, 16, 0, 0, 0}}, // rounds up into the next day
        // Not a date: a damaged record.
        {std::numeric_limits<double>::quiet_NaN(), {1899, 12, 30, 0, 0, 0}},
        {1e300, {1899, 12, 30, 0, 0, 0}},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(fields(from_tdatetime(value)), expected) << value;
    }
    // from_tdatetime fills in tm_wday as well.
    EXPECT_EQ(from_tdatetime(40891.0).tm_wday, 3); // a Wednesday
}

// Sets TZ for one scope; the C library rereads it on entry and on exit.
class ScopedZone {
public:
    explicit ScopedZone(const char* zone) : env_(std::in_place, "TZ", zone) { ::tzset(); }
    ~ScopedZone() {
        // TZ is restored before tzset runs, so the C library picks up the earlier zone rather than
        // the scoped one.
        env_.reset();
        ::tzset();
    }
    // A copy would restore TZ twice.
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    std::optional<ScopedEnv> env_;
};

TEST(Clock, LocalNowIsTheLocalWallClock) {
    ScopedZone zone("UTC-3"); // three hours east of UTC
    std::time_t before = std::time(nullptr);
    std::tm now = local_now();
    std::time_t after = std::time(nullptr);
    // Unix seconds plus three hours, turned into days and shifted by 25569, the day count of
    // 1970-01-01 on this scale.
    double from_utc_before = static_cast<double>(before + 3 * 3600) / 86400.0 + 25569.0;
    double from_utc_after = static_cast<double>(after + 3 * 3600) / 86400.0 + 25569.0;
    double value = to_tdatetime(now);
    // The value must lie between the two readings, allowing for the clock ticking between calls.
    EXPECT_GE(value, from_utc_before - 1e-9);
    EXPECT_LE(value, from_utc_after + 1e-9);
    EXPECT_EQ(now.tm_gmtoff, 3 * 3600);
}

TEST(Clock, FormatsFollowTheEnvironmentWithoutChangingTheProcessLocale) {
    // Saved to show at the end that formatting read the environment without calling setlocale on
    // the process.
    const std::string before = ::setlocale(LC_TIME, nullptr);
    const std::tm t = moment(2011, 12, 14, 13, 35, 20);
    {
        ScopedEnv all("LC_ALL", "C");
        EXPECT_EQ(format_short_date(t), "12/14/11");
        EXPECT_EQ(format_long_time(t), "13:35:20");
    }
    {
        // An unknown locale falls back to the C formats.
        ScopedEnv all("LC_ALL", "xx_NOWHERE.UTF-8");
        EXPECT_EQ(format_short_date(t), "12/14/11");
        EXPECT_EQ(format_long_time(t), "13:35:20");
    }
    // The German case runs only where that locale is installed; the handle is just a probe and is
    // freed at once.
    locale_t german = ::newlocale(LC_TIME_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (german != static_cast<locale_t>(nullptr)) {
        ::freelocale(german);
        // LC_ALL would override LC_TIME, so it is removed for this scope.
        ScopedEnv all("LC_ALL", std::nullopt);
        ScopedEnv time("LC_TIME", "de_DE.UTF-8");
        EXPECT_EQ(format_short_date(t), "14.12.2011");
        EXPECT_EQ(format_long_time(t), "13:35:20");
    }
    EXPECT_EQ(::setlocale(LC_TIME, nullptr), before);
}

// Runs set_console_title with stdout on the given descriptor.
void title_to(int fd, const std::string& title) {
    // Flushing first keeps output buffered for the real stdout from landing on fd.
    std::fflush(stdout);
    // The saved copy puts stdout back afterwards. A failed ASSERT here returns only from this
    // helper.
    int saved = ::dup(STDOUT_FILENO);
    ASSERT_GE(saved, 0);
    ASSERT_EQ(::dup2(fd, STDOUT_FILENO), STDOUT_FILENO);
    set_console_title(title);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
}

std::string drain(int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string out;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

TEST(Console, TitleGoesOnlyToATerminal) {
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    // A pipe is not a terminal, so nothing may arrive.
    title_to(pipe_fds[1], "kit_relay");
    EXPECT_EQ(drain(pipe_fds[0]), "");
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);

    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        GTEST_SKIP() << "no pseudo terminal available";
    }
    // Raw mode, so the terminal passes the bytes through unchanged.
    struct termios mode {};
    ::tcgetattr(slave, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(slave, TCSANOW, &mode);
    title_to(slave, "Dustline \xD0\x9C\xD0\xBE\xD0\xB4 \033[31mred\007bell");
    // The title is wrapped in ESC ] 0 ; and a closing BEL. The escape and bell inside it are
    // dropped, and the other bytes pass through unchanged.
    EXPECT_EQ(drain(master), "\033]0;Dustline \xD0\x9C\xD0\xBE\xD0\xB4 [31mredbell\007");
    ::close(master);
    ::close(slave);
}

} // namespace
} // namespace dln::platform
