#pragma once
// The system's date and time formats (the locale's LC_TIME) and the local clock.

#include <ctime>
#include <string>

namespace dln::platform {

// The current moment as local broken-down time.
std::tm local_now();

// Short date in the locale's date format (nl_langinfo(D_FMT)), long time in its
// time format (T_FMT). The locale is taken from the environment (LC_ALL, LC_TIME, LANG).
std::string format_short_date(const std::tm& moment);
std::string format_long_time(const std::tm& moment);

// Local date and time as a TDateTime: days since 1899-12-30 plus the fraction of the day.
double to_tdatetime(const std::tm& moment);
// The inverse, to the second; a value that is not a date of years 1..9999
// (a damaged record) gives 1899-12-30 00:00.
std::tm from_tdatetime(double date);

} // namespace dln::platform
