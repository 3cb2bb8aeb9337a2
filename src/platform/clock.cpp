#include "platform/clock.h"

#include <langinfo.h>
#include <locale.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace dln::platform {

namespace {

// The environment's LC_TIME as a locale object of its own, so formatting never
// touches the process locale other threads and libraries rely on.
class TimeLocale {
public:
    TimeLocale() {
        locale_ = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
        if (locale_ == static_cast<locale_t>(nullptr)) {
            locale_ = ::newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
        }
    }
    ~TimeLocale() {
        if (locale_ != static_cast<locale_t>(nullptr)) {
            ::freelocale(locale_);
        }
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    std::string format(nl_item item, const std::tm& moment) const {
        if (locale_ == static_cast<locale_t>(nullptr)) {
            return {};
        }
        const char* pattern = ::nl_langinfo_l(item, locale_);
        if (pattern == nullptr || *pattern == '\0') {
            return {};
        }
        // strftime answers 0 both for "too small" and for an empty result, so
        // grow a few times and then accept the empty text.
        for (std::size_t size = 64; size <= 4096; size *= 4) {
            std::vector<char> buffer(size);
            std::size_t n = ::strftime_l(buffer.data(), buffer.size(), pattern, &moment, locale_);
            if (n > 0) {
                return std::string(buffer.data(), n);
            }
        }
        return {};
    }

private:
    locale_t locale_;
};

// Days from 1970-01-01 to the given proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t year, std::int64_t month, std::int64_t day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

// The proleptic Gregorian date of a day count from 1970-01-01.
void civil_from_days(std::int64_t days, std::int64_t& year, int& month, int& day) {
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t mp = (5 * day_of_year + 2) / 153;
    day = static_cast<int>(day_of_year - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

std::tm local_now() {
    std::time_t now = std::time(nullptr);
    std::tm moment{};
    ::localtime_r(&now, &moment);
    return moment;
}

std::string format_short_date(const std::tm& moment) {
    return TimeLocale().format(D_FMT, moment);
}

std::string format_long_time(const std::tm& moment) {
    return TimeLocale().format(T_FMT, moment);
}

double to_tdatetime(const std::tm& moment) {
    // Month out of 0..11 is carried into the year, as mktime would.
    std::int64_t year = static_cast<std::int64_t>(moment.tm_year) + 1900;
    std::int64_t month = moment.tm_mon;
    year += month >= 0 ? month / 12 : (month - 11) / 12;
    month = ((month % 12) + 12) % 12 + 1;
    const std::int64_t days =
        days_from_civil(year, month, 1) + moment.tm_mday - 1 - days_from_civil(1899, 12, 30);
    const std::int64_t seconds = static_cast<std::int64_t>(moment.tm_hour) * 3600 +
                                 static_cast<std::int64_t>(moment.tm_min) * 60 + moment.tm_sec;
    // Seconds beyond one day move into the day count.
    const std::int64_t whole_days =
        days + (seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400);
    const double fraction = static_cast<double>(seconds - (whole_days - days) * 86400) / 86400.0;
    // Before 1899-12-30 the day count is negative but the time of day still
    // counts forward: -1.25 is 1899-12-29 06:00.
    return whole_days >= 0 ? static_cast<double>(whole_days) + fraction
                           : static_cast<double>(whole_days) - fraction;
}

std::tm from_tdatetime(double date) {
    // Years 1..9999 lie between these day counts.
    if (!std::isfinite(date) || date < -693593.0 || date >= 2958466.0) {
        date = 0;
    }
    // The time of day counts forward from the day's start, also before 1899-12-30.
    const double whole = std::trunc(date);
    double fraction = std::fabs(date - whole);
    std::int64_t seconds = std::llround(fraction * 86400.0);
    std::int64_t days = static_cast<std::int64_t>(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    std::int64_t year = 0;
    int month = 0, day = 0;
    civil_from_days(days + days_from_civil(1899, 12, 30), year, month, day);
    std::tm moment{};
    moment.tm_year = static_cast<int>(year - 1900);
    moment.tm_mon = month - 1;
    moment.tm_mday = day;
    moment.tm_hour = static_cast<int>(seconds / 3600);
    moment.tm_min = static_cast<int>(seconds / 60 % 60);
    moment.tm_sec = static_cast<int>(seconds % 60);
    // Weekday for formats that name it: 1970-01-01 was a Thursday.
    const std::int64_t from_epoch = days + days_from_civil(1899, 12, 30);
    moment.tm_wday = static_cast<int>(((from_epoch % 7) + 7 + 4) % 7);
    moment.tm_yday = static_cast<int>(from_epoch - days_from_civil(year, 1, 1));
    return moment;
}

} // namespace dln::platform
