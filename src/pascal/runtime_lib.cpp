// The standard routines: strings, conversions, math, dates and the script's
// view of its errors. Each is registered by its declaration text, like any
// host function.

#include "format/format.h"
#include "pascal/library.h"
#include "pascal/machine.h"
#include "pascal/types.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <random>
#include <thread>

namespace dln::pascal {

// Reads an optional sign, then decimal digits, or hex digits after a "$", "x", "X" or "0x" prefix;
// leading blanks and tabs are allowed, trailing characters are not. Narrow (wide=false) results
// fit a 32-bit Integer, wide ones an Int64; overflow or any stray character gives nullopt.
std::optional<std::int64_t> parse_int(std::string_view s, bool wide) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        neg = s[i] == '-';
        ++i;
    }
    bool hex = false;
    if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    // A sign or prefix with no digits after it, and an empty or blank string, are rejected here.
    if (i >= s.size()) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
    // Hex accepts every bit pattern of the width; decimal allows one more in magnitude when
    // negative, so narrow "2147483648" fails while "-2147483648" passes.
    const std::uint64_t hex_max = wide ? ~std::uint64_t{0} : 0xFFFFFFFFull;
    const std::uint64_t dec_max = wide ? (neg ? 9223372036854775808ull : 9223372036854775807ull)
                                       : (neg ? 2147483648ull : 2147483647ull);
    for (; i < s.size(); ++i) {
        char c = s[i];
        unsigned d;
        if (c >= '0' && c <= '9') {
            d = static_cast<unsigned>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            d = static_cast<unsigned>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            d = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        std::uint64_t base = hex ? 16 : 10;
        std::uint64_t max = hex ? hex_max : dec_max;
        // Checks before multiplying that v*base+d stays within max. E.g. narrow "2147483648": at
        // the last digit v=214748364, d=8, (2147483647-8)/10=214748363, so it fails; with a minus
        // sign max is 2147483648, the bound is 214748364 and it passes.
        if (v > (max - d) / base) {
            return std::nullopt;
        }
        v = v * base + d;
    }
    // Narrow hex reinterprets the 32 bits as signed, then negates within 32 bits: "$FFFFFFFF"
    // gives -1 and "-$FF" gives -255.
    if (hex && !wide) {
        v = static_cast<std::uint32_t>(v);
        std::int64_t r = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return neg ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(r)) : r;
    }
    std::int64_t r = static_cast<std::int64_t>(v);
    // Negation is done in unsigned arithmetic, so a magnitude of 9223372036854775808 becomes the
    // smallest Int64 without signed overflow.
    return neg ? static_cast<std::int64_t>(0 - v) : r;
}

// Accepts leading blanks, an optional sign, digits with an optional fraction (at least one digit
// in total, so ".5" and "5." pass) and an optional exponent that must have digits; anything after
// that fails. strtod converts the checked text, and a result that is not finite gives nullopt.
std::optional<double> parse_float(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && static_cast<unsigned char>(s[i]) <= ' ') {
        ++i;
    }
    std::size_t start = i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return std::nullopt;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
            ++i;
        }
        std::size_t exp_digits = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
            ++i;
            ++exp_digits;
        }
        if (exp_digits == 0) {
            return std::nullopt;
        }
    }
    if (i != s.size()) {
        return std::nullopt;
    }
    // Conversion starts at the sign, after the skipped blanks; the checks above ensure the whole
    // rest is a number strtod reads completely.
    std::string text(s.substr(start));
    double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

namespace {

// Only ASCII letters change; other bytes, including those of multibyte characters, stay, so the
// length never changes.
std::string ascii_case(std::string_view s, bool upper) {
    std::string r(s);
    for (char& c : r) {
        if (upper && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        } else if (!upper && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + 32);
        }
    }
    return r;
}

std::string trim(std::string_view s, bool left, bool right) {
    std::size_t b = 0, e = s.size();
    if (left) {
        while (b < e && static_cast<unsigned char>(s[b]) <= ' ') {
            ++b;
        }
    }
    if (right) {
        while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') {
            --e;
        }
    }
    return std::string(s.substr(b, e - b));
}

// Compares lowercased copies, so "ABC" and "abc" give 0, and folds the result to -1, 0 or 1.
int compare_text(std::string_view a, std::string_view b) {
    std::string x = ascii_case(a, false), y = ascii_case(b, false);
    int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::size_t last_separator(std::string_view path) {
    // Backslash, slash and the drive colon all end the folder part, so "C:name" splits after the
    // colon.
    std::size_t p = path.find_last_of("\\/:");
    return p;
}

// Days from 1899-12-30 for a civil date, and back (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March so a leap day falls at the end of the year; January and February are
    // counted in the previous year. The era is a 400-year block found by floor division, so
    // negative years work too, and the final adjustment puts the result on TDateTime's day scale.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // doy is the day within the March-based year, 0 for the first of March; (153*mp+2)/5 gives the
    // days before month mp in that order.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25569;
}

// Inverse of days_from_civil: shifts to the March-based count, finds the 400-year era, the year
// within it, then month and day, and moves January and February into the next calendar year.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468 - 25569;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool is_leap_year(std::int64_t y) {
    // Gregorian rule: every fourth year, except centuries not divisible by 400.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned days_in_month(std::int64_t y, unsigned m) {
    static const unsigned mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12 because it indexes the table; callers check it or take it from
    // civil_from_days.
    return mdays[m - 1] + (m == 2 && is_leap_year(y) ? 1 : 0);
}

// The date as a TDateTime, or nullopt when it is not a day of years 1..9999.
std::optional<double> encode_date(std::int64_t y, std::int64_t m, std::int64_t d) {
    // The day is checked against the month's real length, so day 29 of month 2 passes only in leap
    // years; the result is a whole number of days.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 ||
        d > days_in_month(y, static_cast<unsigned>(m))) {
        return std::nullopt;
    }
    return static_cast<double>(
        days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d)));
}

std::optional<double> encode_time(std::int64_t h, std::int64_t n, std::int64_t s, std::int64_t ms) {
    // The result is the fraction of a day: 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) {
        return std::nullopt;
    }
    return (static_cast<double>(h) * 3600000.0 + static_cast<double>(n) * 60000.0 +
            static_cast<double>(s) * 1000.0 + static_cast<double>(ms)) /
           86400000.0;
}

// A date and a time of day as one TDateTime, the way split() takes it apart
// (the day is the floor of the value, also before 1899-12-30).
double compose(double date, double time) {
    // Plain addition: a date of -1 and a time of 0.75 sum to -0.25, which split floors back to day
    // -1 and 0.75 of a day.
    return date + time;
}

struct DateParts {
    std::int64_t year;
    unsigned month, day, hour, minute, second, ms;
};

DateParts split(double dt) {
    DateParts p{};
    double days = std::floor(dt);
    // The fraction is rounded to whole milliseconds; when that rounds up to a full day, e.g. a
    // fraction of 0.9999999999, the carry below moves to the next day at 00:00:00.000.
    std::int64_t total_ms = std::llround((dt - days) * 86400000.0);
    std::int64_t di = static_cast<std::int64_t>(days);
    if (total_ms >= 86400000) {
        total_ms -= 86400000;
        ++di;
    }
    civil_from_days(di, p.year, p.month, p.day);
    p.hour = static_cast<unsigned>(total_ms / 3600000);
    p.minute = static_cast<unsigned>(total_ms / 60000 % 60);
    p.second = static_cast<unsigned>(total_ms / 1000 % 60);
    p.ms = static_cast<unsigned>(total_ms % 1000);
    return p;
}

// Builds a TDateTime from the local calendar fields of the system clock, taking the milliseconds
// from the clock's count since its epoch.
double now_local() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() %
        1000;
    double date =
        static_cast<double>(days_from_civil(tm.tm_year + 1900, static_cast<unsigned>(tm.tm_mon + 1),
                                            static_cast<unsigned>(tm.tm_mday)));
    return date + (tm.tm_hour * 3600000.0 + tm.tm_min * 60000.0 + tm.tm_sec * 1000.0 +
                   static_cast<double>(ms)) /
                      86400000.0;
}

// Always two digits: only the last two decimal digits are kept, zero-padded, so 7 gives "07" and
// 2024 gives "24".
std::string two(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02u", v % 100u);
    return b;
}

// Walks the picture once: quoted text is copied without its quotes, a run of one letter in any
// case becomes one field, and any other run is copied as it is. A run of m means minutes when it
// follows an hour run with only non-letters between, months otherwise.
std::string format_date_time(std::string_view fmt, double dt) {
    DateParts p = split(dt);
    std::string out;
    bool after_hour = false;
    std::size_t i = 0;
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < fmt.size() && std::tolower(static_cast<unsigned char>(fmt[i + n])) == c) {
            ++n;
        }
        return n;
    };
    while (i < fmt.size()) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
        if (fmt[i] == '"' || fmt[i] == '\'') {
            char q = fmt[i++];
            while (i < fmt.size() && fmt[i] != q) {
                out += fmt[i++];
            }
            // An unclosed quote copies to the end of the picture; this increment then moves past
            // the end, which ends the loop.
            ++i;
            continue;
        }
        std::size_t n = run(c);
        switch (c) {
        case 'y':
            // One or two y's give the last two digits, three or more the year zero-padded to four.
            if (n <= 2) {
                out += two(static_cast<unsigned>(p.year % 100));
            } else {
                char b[16];
                std::snprintf(b, sizeof b, "%04lld", static_cast<long long>(p.year));
                out += b;
            }
            break;
        case 'm':
            if (after_hour) {
                out += n >= 2 ? two(p.minute) : std::to_string(p.minute);
            } else {
                out += n >= 2 ? two(p.month) : std::to_string(p.month);
            }
            break;
        case 'd':
            out += n >= 2 ? two(p.day) : std::to_string(p.day);
            break;
        case 'h':
            out += n >= 2 ? two(p.hour) : std::to_string(p.hour);
            break;
        case 'n':
            out += n >= 2 ? two(p.minute) : std::to_string(p.minute);
            break;
        case 's':
            out += n >= 2 ? two(p.second) : std::to_string(p.second);
            break;
        case 'z': {
            char b[8];
            // One or two z's give the milliseconds unpadded, three or more pad them to three
            // digits.
            std::snprintf(b, sizeof b, n >= 3 ? "%03u" : "%u", p.ms);
            out += b;
            break;
        }
        default:
            out.append(fmt.substr(i, n ? n : 1));
            if (!n) {
                n = 1;
            }
            break;
        }
        // An h run sets after_hour, a non-letter run such as ':' or a blank keeps it, and every
        // letter run clears it. So in "hh:mm" the m run is minutes, in "dd/mm" the month. Quoted
        // text skips this update through its continue.
        after_hour = c == 'h' || (after_hour && c != 'd' && c != 'y' && c != 'm' &&
                                  !std::isalpha(static_cast<unsigned char>(c)));
        i += n;
    }
    return out;
}

// DateToStr's short date and TimeToStr's long time; StrToDate and StrToTime
// read what these write (day, month, year; hours, minutes, seconds).
constexpr std::string_view kShortDateFormat = "dd.mm.yyyy";
constexpr char kDateSeparator = '.';
constexpr std::string_view kLongTimeFormat = "hh:nn:ss";
constexpr char kTimeSeparator = ':';
// Two-digit years fall within 50 years before and after the current one.
constexpr int kTwoDigitYearCenturyWindow = 50;

// One number read from a date and how many digits it had; the digit count decides whether a year
// is two-digit.
struct Number {
    std::int64_t value = 0;
    std::size_t digits = 0;
};

// Day, month and year in the short date order, separated by the date
// separator; blanks are ignored. Two numbers are day and month of the current
// year, one is a day of the current month.
std::optional<double> parse_date(std::string_view s) {
    // Each number is capped at nine digits so value cannot overflow, and a separator is accepted
    // only after digits while fewer than two numbers are stored, so at most three numbers come
    // out.
    std::vector<Number> numbers;
    Number cur;
    bool pending_separator = false;
    for (char ch : s) {
        if (ch >= '0' && ch <= '9') {
            if (++cur.digits > 9) {
                return std::nullopt;
            }
            cur.value = cur.value * 10 + (ch - '0');
            pending_separator = false;
        } else if (ch == ' ' || ch == '\t') {
            continue;
        } else if (ch == kDateSeparator && cur.digits > 0 && numbers.size() < 2) {
            numbers.push_back(cur);
            cur = Number();
            pending_separator = true;
        } else {
            return std::nullopt;
        }
    }
    // A trailing separator, an empty text and a text of blanks are rejected.
    if (pending_separator || cur.digits == 0) {
        return std::nullopt;
    }
    numbers.push_back(cur);
    DateParts today = split(now_local());
    std::int64_t d = numbers[0].value;
    std::int64_t m = numbers.size() > 1 ? numbers[1].value : today.month;
    std::int64_t y = today.year;
    if (numbers.size() > 2) {
        y = numbers[2].value;
        if (numbers[2].digits <= 2) {
            // low is the current year minus 50; a two-digit year first takes low's century and, if
            // still below low, the next one, so the result always lies in low..low+99.
            std::int64_t low = today.year - kTwoDigitYearCenturyWindow;
            y += low / 100 * 100;
            if (y < low) {
                y += 100;
            }
        }
    }
    // encode_date rejects impossible combinations such as day 31 of a 30-day month and years
    // outside 1..9999.
    return encode_date(y, m, d);
}

// Hours and minutes, optionally seconds and milliseconds (h:n[:s[.z]]),
// optionally followed by AM or PM (then the hour alone is enough).
std::optional<double> parse_time(std::string_view s) {
    std::string t = trim(s, true, true);
    int half = 0; // 1: AM, 2: PM
    if (t.size() >= 2) {
        // A trailing "am" or "pm" in any case sets half and is cut off together with the blanks
        // before it.
        std::string tail = ascii_case(std::string_view(t).substr(t.size() - 2), false);
        if (tail == "am" || tail == "pm") {
            half = tail == "am" ? 1 : 2;
            t = trim(std::string_view(t).substr(0, t.size() - 2), false, true);
        }
    }
    std::int64_t part[4] = {0, 0, 0, 0};
    int count = 0;     // numbers read
    int digits = 0;    // digits of the current number
    bool msec = false; // the current number is the milliseconds
    for (char ch : t) {
        if (ch >= '0' && ch <= '9') {
            // Each number may have up to four digits; part[count] gathers hours, minutes and
            // seconds, part[3] the milliseconds after a '.' that follows the seconds.
            if (++digits > 4) {
                return std::nullopt;
            }
            part[msec ? 3 : count] = part[msec ? 3 : count] * 10 + (ch - '0');
        } else if (ch == kTimeSeparator && digits > 0 && !msec && count < 2) {
            ++count;
            digits = 0;
        } else if (ch == '.' && digits > 0 && !msec && count == 2) {
            msec = true;
            digits = 0;
        } else {
            return std::nullopt;
        }
    }
    // Without AM or PM at least hours and minutes are needed; an empty text or one ending in a
    // separator fails because digits is 0.
    if (digits == 0 || (count == 0 && !half)) {
        return std::nullopt;
    }
    if (half) {
        if (part[0] < 1 || part[0] > 12) {
            return std::nullopt;
        }
        // With AM or PM the hour must be 1..12: 12 AM becomes 0, 12 PM stays 12 and 7 PM becomes
        // 19.
        part[0] = part[0] % 12 + (half == 2 ? 12 : 0);
    }
    return encode_time(part[0], part[1], part[2], part[3]);
}

// A date, a time, or a date and a time separated by a blank.
std::optional<double> parse_date_time(std::string_view s) {
    std::size_t colon = s.find(kTimeSeparator);
    if (colon == std::string_view::npos) {
        return parse_date(s);
    }
    // The last blank before the colon divides date from time; with no such blank, or only blanks
    // before it, the whole text is a time. E.g. "5.3 10:00" splits into "5.3" and "10:00".
    std::size_t blank = s.substr(0, colon).find_last_of(" \t");
    if (blank == std::string_view::npos || trim(s.substr(0, blank), true, true).empty()) {
        return parse_time(s);
    }
    auto date = parse_date(s.substr(0, blank));
    auto time = parse_time(s.substr(blank + 1));
    if (!date || !time) {
        return std::nullopt;
    }
    return compose(*date, *time);
}

// Throws an EConvertError whose message quotes the text, e.g. "abc" in quotes followed by " is not
// a valid date".
[[noreturn]] void not_valid(std::string_view s, const char* what) {
    throw ScriptError::of_class("EConvertError", ErrorType::erException,
                                "\"" + std::string(s) + "\" is not a valid " + what);
}

// Delphi's StrToBool: True/False in any case, or a number (non-zero is True).
std::optional<bool> parse_bool(std::string_view s) {
    // The words match in any case; anything else goes through parse_float, so "0" and "0.0" give
    // False and "2.5" gives True.
    std::string l = ascii_case(s, false);
    if (l == "true") {
        return true;
    }
    if (l == "false") {
        return false;
    }
    if (auto v = parse_float(s)) {
        return *v != 0;
    }
    return std::nullopt;
}

// A string padded to Width with Fill on one side; a longer one stays whole.
std::string pad(std::string_view s, std::int64_t width, char fill, bool left) {
    std::string out(s);
    // A width at or below the length, including a negative one, returns the text unchanged.
    if (width > static_cast<std::int64_t>(s.size())) {
        std::size_t n = static_cast<std::size_t>(width) - s.size();
        out.insert(left ? 0 : out.size(), n, fill);
    }
    return out;
}

bool is_path_delimiter(char ch) {
    return ch == '\\' || ch == '/';
}

// Seconds between 1970-01-01 and the day 0 of TDateTime (1899-12-30).
constexpr double kUnixDateDelta = 25569.0;
constexpr double kMsPerDay = 86400000.0;

// The whole units (days, hours, ...) between two moments, as DateUtils counts
// them: a difference short of a unit by less than half a millisecond counts.
std::int64_t units_between(double a, double b, double per_day) {
    // Half a millisecond, converted to units, is added before flooring: two moments 0.999999999
    // days apart give 1 from DaysBetween, since the shortfall is under half a millisecond.
    double span = std::fabs(a - b) * per_day + per_day * 0.5 / kMsPerDay;
    return static_cast<std::int64_t>(std::floor(span));
}

// Adds months to a date, keeping the time of day; the day is clamped to the
// length of the month reached.
double inc_month(double dt, std::int64_t months) {
    DateParts p = split(dt);
    // Months are counted from year 0 as one number and split back with floor division, so a
    // negative step still yields a month of 1..12: month 1 minus one month becomes month 12 of the
    // previous year.
    std::int64_t total = p.year * 12 + (p.month - 1) + months;
    std::int64_t y = total >= 0 ? total / 12 : (total - 11) / 12;
    unsigned m = static_cast<unsigned>(total - y * 12) + 1;
    if (y < 1 || y > 9999) {
        throw ScriptError(ErrorType::erException, "Invalid argument to date encode");
    }
    // The day is clamped to the target month: day 31 of month 1 plus one month gives day 28 of
    // month 2 in a common year. With the year checked above, encode_date always succeeds here.
    unsigned d = std::min(p.day, days_in_month(y, m));
    // dt - floor(dt) is the time of day the way split reads it, also for negative values.
    return compose(*encode_date(y, m, d), dt - std::floor(dt));
}

std::mt19937& rng() {
    // One generator per thread, started from a fixed seed, so a thread that never calls Randomize
    // gets the same sequence on every run.
    static thread_local std::mt19937 gen(20111214u);
    return gen;
}

} // namespace

// Special values come out by name and zero as "0"; other values use 15 significant digits. An
// exponent form is rewritten with an upper-case E and without '+' or leading zeros: "1.5e-07"
// becomes "1.5E-7" and "1e+20" becomes "1E20".
std::string float_to_str(double v) {
    if (std::isnan(v)) {
        return "Nan";
    }
    if (std::isinf(v)) {
        return v > 0 ? "+Inf" : "-Inf";
    }
    // Negative zero compares equal to 0 too, so it also gives "0" rather than "-0".
    if (v == 0) {
        return "0";
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s = buf;
    std::size_t e = s.find('e');
    if (e == std::string::npos) {
        return s;
    }
    std::string mant = s.substr(0, e);
    std::string exp = s.substr(e + 1);
    // "%.15g" uses an exponent for values below 1e-4; those with exponent -5 are reprinted with 19
    // decimals and their trailing zeros dropped, so 1e-05 becomes "0.00001".
    if (exp == "-05") {
        // Free Pascal keeps the fixed form down to the fifth decimal place.
        std::snprintf(buf, sizeof buf, "%.19f", v);
        s = buf;
        while (s.back() == '0') {
            s.pop_back();
        }
        return s;
    }
    bool neg = !exp.empty() && exp[0] == '-';
    std::size_t k = 0;
    while (k < exp.size() && (exp[k] == '+' || exp[k] == '-' || exp[k] == '0')) {
        ++k;
    }
    return mant + "E" + (neg ? "-" : "") + exp.substr(k);
}

// Registers types, routines and constants on the engine. Each routine is its declaration text plus
// a lambda that reads arguments from Call by position, writes var or out parameters through
// set_integer or set_real, and gives its result through the result_ calls.
void register_runtime_library(Engine& e) {
    e.add_type("TIFException", error_type_declaration());
    e.add_type("TReplaceFlag", "(rfReplaceAll, rfIgnoreCase)");
    e.add_type("TReplaceFlags", "set of TReplaceFlag");

    // ---- errors
    e.add_function("procedure RaiseException(Ex: TIFException; const Param: string);", [](Call& c) {
        // The script's ordinal is cast straight to ErrorType, and Param becomes the error's text.
        throw ScriptError(static_cast<ErrorType>(c.integer(0)), std::string(c.string(1)));
    });
    e.add_function("procedure RaiseLastException;", [](Call& c) {
        const CurrentException& x = c.machine().exc;
        // With no current exception this does nothing.
        if (x.type != ErrorType::erNoError) {
            throw ScriptError(x.type, x.param);
        }
    });
    e.add_function("function ExceptionType: TIFException;",
                   [](Call& c) { c.result_integer(static_cast<int>(c.machine().exc.type)); });
    e.add_function("function ExceptionParam: string;",
                   [](Call& c) { c.result_string(c.machine().exc.param); });
    e.add_function(
        "function ExceptionToString(Ex: TIFException; const Param: string): string;", [](Call& c) {
            c.result_string(error_text(static_cast<ErrorType>(c.integer(0)), c.string(1)));
        });
    e.add_function("function GetExceptionMessage: string;", [](Call& c) {
        const CurrentException& x = c.machine().exc;
        c.result_string(error_text(x.type, x.param));
    });

    // ---- conversions
    e.add_function("function IntToStr(I: Int64): string;",
                   [](Call& c) { c.result_string(std::to_string(c.integer(0))); });
    e.add_function("function StrToInt(const S: string): Integer;",
                   [](Call& c) { c.result_integer(parse_int(c.string(0), false).value_or(-1)); });
    e.add_function("function StrToIntDef(const S: string; Def: Integer): Integer;", [](Call& c) {
        c.result_integer(parse_int(c.string(0), false).value_or(c.integer(1)));
    });
    e.add_function("function StrToInt64(const S: string): Int64;",
                   [](Call& c) { c.result_integer(parse_int(c.string(0), true).value_or(-1)); });
    e.add_function("function StrToInt64Def(const S: string; Def: Int64): Int64;", [](Call& c) {
        c.result_integer(parse_int(c.string(0), true).value_or(c.integer(1)));
    });
    e.add_function("function IntToHex(Value: Integer; Digits: Integer): string;", [](Call& c) {
        char buf[32];
        // Only the low 32 bits are printed, so -1 gives "FFFFFFFF"; Digits pads with zeros up to
        // at most 64 and never shortens a longer result.
        std::snprintf(buf, sizeof buf, "%X", static_cast<std::uint32_t>(c.integer(0)));
        std::string s = buf;
        std::int64_t digits = std::min<std::int64_t>(c.integer(1), 64);
        if (static_cast<std::int64_t>(s.size()) < digits) {
            s.insert(0, static_cast<std::size_t>(digits) - s.size(), '0');
        }
        c.result_string(std::move(s));
    });
    e.add_function("function FloatToStr(Value: Extended): string;",
                   [](Call& c) { c.result_string(float_to_str(c.real(0))); });
    e.add_function("function StrToFloat(const S: string): Extended;", [](Call& c) {
        auto v = parse_float(c.string(0));
        if (!v) {
            // The reference's own text, whatever the number was.
            throw ScriptError::of_class("EConvertError", ErrorType::erException, "Invalid float");
        }
        c.result_real(*v);
    });
    e.add_function("function StrToFloatDef(const S: string; Default: Extended): Extended;",
                   [](Call& c) { c.result_real(parse_float(c.string(0)).value_or(c.real(1))); });
    // BoolToStr(B) gives True/False, as the reference does; BoolToStr(B, False)
    // gives Delphi's -1/0.
    e.add_function("function BoolToStr(B: Boolean; UseBoolStrs: Boolean = True): string;",
                   [](Call& c) {
                       bool b = c.boolean(0);
                       c.result_string(c.boolean(1) ? (b ? "True" : "False") : (b ? "-1" : "0"));
                   });
    e.add_function("function StrToBool(const S: string): Boolean;", [](Call& c) {
        auto v = parse_bool(c.string(0));
        if (!v) {
            not_valid(c.string(0), "boolean value");
        }
        c.result_boolean(*v);
    });
    e.add_function(
        "function StrToBoolDef(const S: string; Default: Boolean): Boolean;",
        [](Call& c) { c.result_boolean(parse_bool(c.string(0)).value_or(c.boolean(1))); });
    e.add_function("function TryStrToBool(const S: string; out Value: Boolean): Boolean;",
                   [](Call& c) {
                       auto v = parse_bool(c.string(0));
                       if (v) {
                           c.set_integer(1, *v ? 1 : 0);
                       }
                       c.result_boolean(v.has_value());
                   });
    e.add_function("function Int64ToStr(I: Int64): string;",
                   [](Call& c) { c.result_string(std::to_string(c.integer(0))); });
    // One body registers TryStrToInt and TryStrToInt64; wide picks the parse range, and the out
    // value is written only on success.
    for (bool wide : {false, true}) {
        e.add_function(wide ? "function TryStrToInt64(const S: string; out Value: Int64): Boolean;"
                            : "function TryStrToInt(const S: string; out Value: Integer): Boolean;",
                       [wide](Call& c) {
                           auto v = parse_int(c.string(0), wide);
                           if (v) {
                               c.set_integer(1, *v);
                           }
                           c.result_boolean(v.has_value());
                       });
    }
    e.add_function("function TryStrToFloat(const S: string; out Value: Extended): Boolean;",
                   [](Call& c) {
                       auto v = parse_float(c.string(0));
                       if (v) {
                           c.set_real(1, *v);
                       }
                       c.result_boolean(v.has_value());
                   });
    e.add_constant("MaxInt", 2147483647, "Integer");
    e.add_constant("MaxLongInt", 2147483647, "Integer");

    // ---- strings
    e.add_function("function UpperCase(const S: string): string;",
                   [](Call& c) { c.result_string(ascii_case(c.string(0), true)); });
    e.add_function("function LowerCase(const S: string): string;",
                   [](Call& c) { c.result_string(ascii_case(c.string(0), false)); });
    e.add_function("function AnsiUpperCase(const S: string): string;",
                   [](Call& c) { c.result_string(ascii_case(c.string(0), true)); });
    e.add_function("function AnsiLowerCase(const S: string): string;",
                   [](Call& c) { c.result_string(ascii_case(c.string(0), false)); });
    e.add_function("function Trim(const S: string): string;",
                   [](Call& c) { c.result_string(trim(c.string(0), true, true)); });
    e.add_function("function TrimLeft(const S: string): string;",
                   [](Call& c) { c.result_string(trim(c.string(0), true, false)); });
    e.add_function("function TrimRight(const S: string): string;",
                   [](Call& c) { c.result_string(trim(c.string(0), false, true)); });
    e.add_function("function PadL(const S: string; Len: Integer): string;",
                   [](Call& c) { c.result_string(pad(c.string(0), c.integer(1), ' ', true)); });
    e.add_function("function PadR(const S: string; Len: Integer): string;",
                   [](Call& c) { c.result_string(pad(c.string(0), c.integer(1), ' ', false)); });
    e.add_function("function PadZ(const S: string; Len: Integer): string;",
                   [](Call& c) { c.result_string(pad(c.string(0), c.integer(1), '0', true)); });
    // Only ASCII a..z change; the Char arrives and leaves as its integer code.
    e.add_function("function UpCase(C: Char): Char;", [](Call& c) {
        std::int64_t ch = c.integer(0);
        c.result_integer(ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch);
    });
    e.add_function("function IfThen(Value: Boolean; const ATrue: string; const AFalse: string = "
                   "''): string;",
                   [](Call& c) { c.result_string(std::string(c.string(c.boolean(0) ? 1 : 2))); });
    // Pos from Offset on; 0 when Offset is outside the text or nothing is sought.
    e.add_function(
        "function PosEx(const SubStr, S: string; Offset: Integer = 1): Integer;", [](Call& c) {
            std::string_view sub = c.string(0), str = c.string(1);
            std::int64_t from = c.integer(2);
            // Offset is 1-based; an empty SubStr or an Offset outside 1..Length(S) gives 0, and a
            // hit is reported 1-based.
            if (sub.empty() || from < 1 || from > static_cast<std::int64_t>(str.size())) {
                c.result_integer(0);
                return;
            }
            std::size_t at = str.find(sub, static_cast<std::size_t>(from - 1));
            c.result_integer(at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1);
        });
    e.add_function("function LastDelimiter(const Delimiters, S: string): Integer;", [](Call& c) {
        // Any character of Delimiters counts; the answer is the 1-based position of the last one
        // in S, or 0.
        std::size_t at = c.string(1).find_last_of(c.string(0));
        c.result_integer(at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1);
    });
    e.add_function("function StringOfChar(C: Char; Count: Integer): string;", [](Call& c) {
        std::int64_t n = c.integer(1);
        if (n <= 0) {
            c.result_string({});
            return;
        }
        // The length is checked against the string limit before anything is allocated, then
        // counted against the machine's memory.
        if (static_cast<std::uint64_t>(n) > c.machine().limits.max_string) {
            throw ScriptError(ErrorType::erOutOfMemory, "Out of memory: string too long");
        }
        check_memory(c.machine(), static_cast<std::size_t>(n));
        c.result_string(std::string(static_cast<std::size_t>(n), static_cast<char>(c.integer(0))));
    });
    e.add_function("function CompareText(const S1, S2: string): Integer;",
                   [](Call& c) { c.result_integer(compare_text(c.string(0), c.string(1))); });
    e.add_function("function CompareStr(const S1, S2: string): Integer;", [](Call& c) {
        int r = c.string(0).compare(c.string(1));
        c.result_integer(r < 0 ? -1 : r > 0 ? 1 : 0);
    });
    e.add_function("function SameText(const S1, S2: string): Boolean;",
                   [](Call& c) { c.result_boolean(compare_text(c.string(0), c.string(1)) == 0); });
    // Every quote inside is doubled and the whole is enclosed in quotes, so it's becomes 'it''s'.
    e.add_function("function QuotedStr(const S: string): string;", [](Call& c) {
        std::string r = "'";
        for (char ch : c.string(0)) {
            r += ch;
            if (ch == '\'') {
                r += '\'';
            }
        }
        c.result_string(r + "'");
    });
    e.add_function("function StringReplace(const S, OldPattern, NewPattern: string; Flags: "
                   "TReplaceFlags): string;",
                   [](Call& c) {
                       std::string s(c.string(0)), from(c.string(1)), to(c.string(2));
                       // Bit 1 of the set is rfReplaceAll and bit 2 rfIgnoreCase, following the
                       // order of TReplaceFlag.
                       bool all = c.set(3) & 1, icase = c.set(3) & 2;
                       // An empty pattern returns S unchanged; it would otherwise match at the
                       // same place forever.
                       if (from.empty()) {
                           c.result_string(s);
                           return;
                       }
                       // Searching runs on lowercased copies; ascii_case keeps lengths, so
                       // positions found there index the original S, whose text is what gets
                       // copied.
                       std::string hay = icase ? ascii_case(s, false) : s;
                       std::string needle = icase ? ascii_case(from, false) : from;
                       std::string out;
                       std::size_t at = 0;
                       for (;;) {
                           std::size_t k = hay.find(needle, at);
                           if (k == std::string::npos) {
                               break;
                           }
                           out.append(s, at, k - at);
                           out += to;
                           at = k + from.size();
                           if (!all) {
                               break;
                           }
                           // Length and memory are checked after each replacement; a single
                           // replacement leaves the loop before this point.
                           if (out.size() > c.machine().limits.max_string) {
                               throw ScriptError(ErrorType::erOutOfMemory,
                                                 "Out of memory: string too long");
                           }
                           check_memory(c.machine(), out.size());
                       }
                       out.append(s, at, std::string::npos);
                       c.result_string(std::move(out));
                   });
    e.add_function("function ExtractFileName(const FileName: string): string;", [](Call& c) {
        std::string_view s = c.string(0);
        std::size_t p = last_separator(s);
        c.result_string(std::string(p == std::string_view::npos ? s : s.substr(p + 1)));
    });
    e.add_function("function ExtractFilePath(const FileName: string): string;", [](Call& c) {
        std::string_view s = c.string(0);
        std::size_t p = last_separator(s);
        // The folder part keeps its trailing separator; a name without separators gives an empty
        // string.
        c.result_string(p == std::string_view::npos ? std::string()
                                                    : std::string(s.substr(0, p + 1)));
    });
    // Scripts are written with Windows paths: a delimiter added is a backslash,
    // either kind is recognised.
    auto include_delimiter = [](Call& c) {
        std::string s(c.string(0));
        // An empty string also gets a backslash, giving a lone backslash.
        if (s.empty() || !is_path_delimiter(s.back())) {
            s += '\\';
        }
        c.result_string(std::move(s));
    };
    auto exclude_delimiter = [](Call& c) {
        std::string_view s = c.string(0);
        if (!s.empty() && is_path_delimiter(s.back())) {
            s.remove_suffix(1);
        }
        c.result_string(std::string(s));
    };
    e.add_function("function IncludeTrailingPathDelimiter(const S: string): string;",
                   include_delimiter);
    e.add_function("function IncludeTrailingBackslash(const S: string): string;",
                   include_delimiter);
    e.add_function("function ExcludeTrailingPathDelimiter(const S: string): string;",
                   exclude_delimiter);
    e.add_function("function ExcludeTrailingBackslash(const S: string): string;",
                   exclude_delimiter);
    // The folder part without its last delimiter, unless that is the root
    // ('\\', 'C:\\').
    e.add_function("function ExtractFileDir(const FileName: string): string;", [](Call& c) {
        std::string_view s = c.string(0);
        std::size_t p = s.find_last_of("\\/:");
        if (p == std::string_view::npos) {
            c.result_string(std::string());
            return;
        }
        std::size_t end = p + 1;
        // The last delimiter is dropped unless it is first or follows a colon or another
        // delimiter: "C:\dir\file" gives "C:\dir", "C:\file" gives "C:\", "\file" gives "\" and
        // "C:file" gives "C:".
        if (p > 0 && is_path_delimiter(s[p]) && s[p - 1] != ':' && !is_path_delimiter(s[p - 1])) {
            end = p;
        }
        c.result_string(std::string(s.substr(0, end)));
    });
    // Read-only checks: they change nothing, so they need no permission.
    e.add_function("function FileExists(const FileName: string): Boolean;", [](Call& c) {
        const FileAccess& files = file_access(c);
        // When the host's file access offers no kind callback, the answer is False.
        c.result_boolean(files.kind && files.kind(std::string(c.string(0))) == PathKind::File);
    });
    e.add_function("function DirectoryExists(const Directory: string): Boolean;", [](Call& c) {
        const FileAccess& files = file_access(c);
        c.result_boolean(files.kind && files.kind(std::string(c.string(0))) == PathKind::Folder);
    });
    e.add_function("function ExtractFileExt(const FileName: string): string;", [](Call& c) {
        std::string_view s = c.string(0);
        std::size_t dot = s.find_last_of('.');
        std::size_t sep = last_separator(s);
        // A dot counts only after the last separator, so "a.b\c" has no extension; an extension
        // found keeps its dot.
        bool ok = dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep);
        c.result_string(ok ? std::string(s.substr(dot)) : std::string());
    });
    e.add_function(
        "function ChangeFileExt(const FileName, Extension: string): string;", [](Call& c) {
            std::string_view s = c.string(0);
            std::size_t dot = s.find_last_of('.');
            std::size_t sep = last_separator(s);
            bool ok = dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep);
            // Without an extension the new one is appended to the whole name.
            c.result_string(std::string(ok ? s.substr(0, dot) : s) + std::string(c.string(1)));
        });

    // ---- math
    e.add_function("function Round(X: Extended): Int64;", [](Call& c) {
        double v = std::nearbyint(c.real(0)); // halves go to the even neighbour
        // Values beyond about ±9.2e18 would not fit an Int64, and NaN fails both comparisons, so
        // both raise; Trunc checks the same way.
        if (!(v >= -9.2e18 && v <= 9.2e18)) {
            throw ScriptError(ErrorType::ErOutOfRange, "Invalid floating point operation");
        }
        c.result_integer(static_cast<std::int64_t>(v));
    });
    e.add_function("function Trunc(X: Extended): Int64;", [](Call& c) {
        double v = std::trunc(c.real(0));
        if (!(v >= -9.2e18 && v <= 9.2e18)) {
            throw ScriptError(ErrorType::ErOutOfRange, "Invalid floating point operation");
        }
        c.result_integer(static_cast<std::int64_t>(v));
    });
    // Adding 0.0 turns the -0.0 that trunc gives for values in (-1, 0) into +0.0.
    e.add_function("function Int(X: Extended): Extended;",
                   [](Call& c) { c.result_real(std::trunc(c.real(0)) + 0.0); });
    // The fraction keeps the sign of X, so Frac(-1.25) is -0.25.
    e.add_function("function Frac(X: Extended): Extended;",
                   [](Call& c) { c.result_real(c.real(0) - std::trunc(c.real(0))); });
    e.add_function("function Sqrt(X: Extended): Extended;", [](Call& c) {
        // A negative argument raises instead of giving NaN; Ln does the same for zero and below.
        if (c.real(0) < 0) {
            throw ScriptError(ErrorType::ErMathError, "Invalid floating point operation");
        }
        c.result_real(std::sqrt(c.real(0)));
    });
    e.add_function("function Sin(X: Extended): Extended;",
                   [](Call& c) { c.result_real(std::sin(c.real(0))); });
    e.add_function("function Cos(X: Extended): Extended;",
                   [](Call& c) { c.result_real(std::cos(c.real(0))); });
    e.add_function("function ArcTan(X: Extended): Extended;",
                   [](Call& c) { c.result_real(std::atan(c.real(0))); });
    e.add_function("function Exp(X: Extended): Extended;",
                   [](Call& c) { c.result_real(std::exp(c.real(0))); });
    e.add_function("function Ln(X: Extended): Extended;", [](Call& c) {
        if (c.real(0) <= 0) {
            throw ScriptError(ErrorType::ErMathError, "Invalid floating point operation");
        }
        c.result_real(std::log(c.real(0)));
    });
    e.add_function("function Power(Base, Exponent: Extended): Extended;",
                   [](Call& c) { c.result_real(std::pow(c.real(0), c.real(1))); });
    e.add_function("function Pi: Extended;",
                   [](Call& c) { c.result_real(3.14159265358979323846); });
    e.add_function("function Odd(X: Int64): Boolean;",
                   [](Call& c) { c.result_boolean((c.integer(0) & 1) != 0); });
    // Min and Max compare the arguments as the 64-bit values Call hands out.
    e.add_function("function Min(A, B: Integer): Integer;",
                   [](Call& c) { c.result_integer(std::min(c.integer(0), c.integer(1))); });
    e.add_function("function Max(A, B: Integer): Integer;",
                   [](Call& c) { c.result_integer(std::max(c.integer(0), c.integer(1))); });
    e.add_function("function Random(Range: Integer): Integer;", [](Call& c) {
        std::int64_t n = c.integer(0);
        if (n <= 0) {
            c.result_integer(0);
            return;
        }
        // The generator's 32-bit output modulo Range gives 0..Range-1; a Range of zero or below
        // gives 0.
        c.result_integer(static_cast<std::int64_t>(rng()() % static_cast<std::uint64_t>(n)));
    });
    e.add_function("procedure Randomize;", [](Call&) {
        // The steady clock's tick count, narrowed to unsigned, becomes the new seed of this
        // thread's generator.
        rng().seed(
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    });

    // ---- dates and times (TDateTime: days since 1899-12-30)
    e.add_function("function Now: TDateTime;", [](Call& c) { c.result_real(now_local()); });
    e.add_function("function Date: TDateTime;",
                   [](Call& c) { c.result_real(std::floor(now_local())); });
    // Time is the fraction of a single clock reading, so day and time cannot come from different
    // moments.
    e.add_function("function Time: TDateTime;", [](Call& c) {
        double n = now_local();
        c.result_real(n - std::floor(n));
    });
    e.add_function("function EncodeDate(Year, Month, Day: Word): TDateTime;", [](Call& c) {
        auto d = encode_date(c.integer(0), c.integer(1), c.integer(2));
        if (!d) {
            throw ScriptError(ErrorType::erException, "Invalid argument to date encode");
        }
        c.result_real(*d);
    });
    e.add_function("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;", [](Call& c) {
        auto t = encode_time(c.integer(0), c.integer(1), c.integer(2), c.integer(3));
        if (!t) {
            throw ScriptError(ErrorType::erException, "Invalid argument to time encode");
        }
        c.result_real(*t);
    });
    e.add_function("function EncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond: "
                   "Word): TDateTime;",
                   [](Call& c) {
                       auto d = encode_date(c.integer(0), c.integer(1), c.integer(2));
                       auto t = encode_time(c.integer(3), c.integer(4), c.integer(5), c.integer(6));
                       if (!d || !t) {
                           throw ScriptError(ErrorType::erException,
                                             "Invalid argument to date encode");
                       }
                       c.result_real(compose(*d, *t));
                   });
    // The parts come from split, so a time that rounds to midnight is reported on the next day.
    e.add_function("procedure DecodeDate(const DateTime: TDateTime; var Year, Month, Day: Word);",
                   [](Call& c) {
                       DateParts p = split(c.real(0));
                       c.set_integer(1, p.year);
                       c.set_integer(2, p.month);
                       c.set_integer(3, p.day);
                   });
    e.add_function(
        "procedure DecodeTime(const DateTime: TDateTime; var Hour, Min, Sec, MSec: Word);",
        [](Call& c) {
            DateParts p = split(c.real(0));
            c.set_integer(1, p.hour);
            c.set_integer(2, p.minute);
            c.set_integer(3, p.second);
            c.set_integer(4, p.ms);
        });
    e.add_function("function DayOfWeek(const DateTime: TDateTime): Integer;", [](Call& c) {
        std::int64_t days = static_cast<std::int64_t>(std::floor(c.real(0)));
        // 1899-12-30 was a Saturday (7); Sunday is 1.
        std::int64_t r = ((days + 6) % 7 + 7) % 7;
        // Day 0 gives (6 % 7) + 1 = 7 and day 1 gives 1; the added 7 keeps negative days in 0..6,
        // since % keeps the sign of its left side.
        c.result_integer(r + 1);
    });
    e.add_function("function FormatDateTime(const Format: string; DateTime: TDateTime): string;",
                   [](Call& c) { c.result_string(format_date_time(c.string(0), c.real(1))); });
    e.add_function("procedure DecodeDateTime(const AValue: TDateTime; out Year, Month, Day, "
                   "Hour, Minute, Second, MilliSecond: Word);",
                   [](Call& c) {
                       DateParts p = split(c.real(0));
                       // The seven parts go to out parameters 1..7 in declaration order.
                       const std::int64_t parts[] = {p.year,   p.month,  p.day, p.hour,
                                                     p.minute, p.second, p.ms};
                       for (int i = 0; i < 7; ++i) {
                           c.set_integer(i + 1, parts[i]);
                       }
                   });
    // DateToStr and TimeToStr use fixed pictures whose fields parse_date and parse_time read back
    // in the same order.
    e.add_function("function DateToStr(D: TDateTime): string;",
                   [](Call& c) { c.result_string(format_date_time(kShortDateFormat, c.real(0))); });
    e.add_function("function TimeToStr(D: TDateTime): string;",
                   [](Call& c) { c.result_string(format_date_time(kLongTimeFormat, c.real(0))); });
    e.add_function("function DateTimeToStr(D: TDateTime): string;", [](Call& c) {
        c.result_string(format_date_time(
            std::string(kShortDateFormat) + " " + std::string(kLongTimeFormat), c.real(0)));
    });
    // StrTo... raise on bad text, StrTo...Def answer the default, TryStrTo...
    // tell whether the text was good.
    struct Reader {
        const char* name;
        const char* what;
        std::optional<double> (*parse)(std::string_view);
    };
    // For each entry three routines are registered: StrTo<name> raises EConvertError through
    // not_valid, StrTo<name>Def returns the default, and TryStrTo<name> sets the out value only on
    // success. Each lambda captures the entry by value.
    static const Reader readers[] = {
        {"Date", "date", parse_date},
        {"Time", "time", parse_time},
        {"DateTime", "date and time", parse_date_time},
    };
    for (const Reader& r : readers) {
        const std::string n = r.name;
        e.add_function("function StrTo" + n + "(const S: string): TDateTime;", [r](Call& c) {
            auto v = r.parse(c.string(0));
            if (!v) {
                not_valid(c.string(0), r.what);
            }
            c.result_real(*v);
        });
        e.add_function("function StrTo" + n +
                           "Def(const S: string; const Default: TDateTime): "
                           "TDateTime;",
                       [r](Call& c) { c.result_real(r.parse(c.string(0)).value_or(c.real(1))); });
        e.add_function("function TryStrTo" + n +
                           "(const S: string; out Value: TDateTime): Boolean;",
                       [r](Call& c) {
                           auto v = r.parse(c.string(0));
                           if (v) {
                               c.set_real(1, *v);
                           }
                           c.result_boolean(v.has_value());
                       });
    }
    e.add_function("function IncMonth(const DateTime: TDateTime; NumberOfMonths: Integer): "
                   "TDateTime;",
                   [](Call& c) { c.result_real(inc_month(c.real(0), c.integer(1))); });
    e.add_function("function IsLeapYear(Year: Word): Boolean;",
                   [](Call& c) { c.result_boolean(is_leap_year(c.integer(0))); });
    e.add_function("function DaysInAMonth(const AYear, AMonth: Word): Word;", [](Call& c) {
        // The month is checked because days_in_month indexes a 12-entry table.
        if (c.integer(1) < 1 || c.integer(1) > 12) {
            throw ScriptError(ErrorType::erException,
                              "Invalid month: " + std::to_string(c.integer(1)));
        }
        c.result_integer(days_in_month(c.integer(0), static_cast<unsigned>(c.integer(1))));
    });
    e.add_function("function DaysInMonth(const AValue: TDateTime): Word;", [](Call& c) {
        DateParts p = split(c.real(0));
        c.result_integer(days_in_month(p.year, p.month));
    });

    // ---- the date utilities
    // Whole seconds since 1970-01-01 00:00, and back.
    e.add_function("function DateTimeToUnix(const AValue: TDateTime): Int64;", [](Call& c) {
        // Seconds since the Unix epoch, rounded to the nearest whole second with halves to even,
        // and range-checked like Round.
        double v = std::nearbyint((c.real(0) - kUnixDateDelta) * 86400.0);
        if (!(v >= -9.2e18 && v <= 9.2e18)) {
            throw ScriptError(ErrorType::ErOutOfRange, "Invalid floating point operation");
        }
        c.result_integer(static_cast<std::int64_t>(v));
    });
    e.add_function("function UnixToDateTime(const AValue: Int64): TDateTime;", [](Call& c) {
        // Inverse of DateTimeToUnix without rounding: 86400 gives one day after kUnixDateDelta.
        c.result_real(static_cast<double>(c.integer(0)) / 86400.0 + kUnixDateDelta);
    });
    e.add_function("function TryEncodeDate(Year, Month, Day: Word; out Date: TDateTime): Boolean;",
                   [](Call& c) {
                       auto d = encode_date(c.integer(0), c.integer(1), c.integer(2));
                       if (d) {
                           c.set_real(3, *d);
                       }
                       c.result_boolean(d.has_value());
                   });
    e.add_function(
        "function TryEncodeTime(Hour, Min, Sec, MSec: Word; out Time: TDateTime): Boolean;",
        [](Call& c) {
            auto t = encode_time(c.integer(0), c.integer(1), c.integer(2), c.integer(3));
            if (t) {
                c.set_real(4, *t);
            }
            c.result_boolean(t.has_value());
        });
    struct Part {
        const char* name;
        std::int64_t (*of)(const DateParts&);
    };
    // Captureless lambdas convert to plain function pointers; each entry registers one routine
    // answering that field of split.
    static const Part parts[] = {
        {"YearOf", [](const DateParts& p) { return p.year; }},
        {"MonthOf", [](const DateParts& p) { return std::int64_t{p.month}; }},
        {"DayOf", [](const DateParts& p) { return std::int64_t{p.day}; }},
        {"HourOf", [](const DateParts& p) { return std::int64_t{p.hour}; }},
        {"MinuteOf", [](const DateParts& p) { return std::int64_t{p.minute}; }},
        {"SecondOf", [](const DateParts& p) { return std::int64_t{p.second}; }},
        {"MilliSecondOf", [](const DateParts& p) { return std::int64_t{p.ms}; }},
    };
    for (const Part& part : parts) {
        auto of = part.of;
        e.add_function("function " + std::string(part.name) + "(const AValue: TDateTime): Word;",
                       [of](Call& c) { c.result_integer(of(split(c.real(0)))); });
    }
    e.add_function("function DateOf(const AValue: TDateTime): TDateTime;",
                   [](Call& c) { c.result_real(std::trunc(c.real(0))); });
    // TimeOf gives the absolute fractional part, so -1.25 gives 0.25; DateOf and StartOfTheDay
    // truncate toward zero.
    e.add_function("function TimeOf(const AValue: TDateTime): TDateTime;",
                   [](Call& c) { c.result_real(std::fabs(c.real(0) - std::trunc(c.real(0)))); });
    e.add_function("function StartOfTheDay(const AValue: TDateTime): TDateTime;",
                   [](Call& c) { c.result_real(std::trunc(c.real(0))); });
    e.add_function("function EndOfTheDay(const AValue: TDateTime): TDateTime;", [](Call& c) {
        DateParts p = split(c.real(0));
        // End of day is 23:59:59.999 on the calendar day split reads from the value.
        c.result_real(compose(*encode_date(p.year, p.month, p.day), *encode_time(23, 59, 59, 999)));
    });
    e.add_function("function StartOfTheMonth(const AValue: TDateTime): TDateTime;", [](Call& c) {
        DateParts p = split(c.real(0));
        c.result_real(*encode_date(p.year, p.month, 1));
    });
    e.add_function("function EndOfTheMonth(const AValue: TDateTime): TDateTime;", [](Call& c) {
        DateParts p = split(c.real(0));
        c.result_real(compose(*encode_date(p.year, p.month, days_in_month(p.year, p.month)),
                              *encode_time(23, 59, 59, 999)));
    });
    e.add_function("function StartOfTheYear(const AValue: TDateTime): TDateTime;",
                   [](Call& c) { c.result_real(*encode_date(split(c.real(0)).year, 1, 1)); });
    e.add_function("function EndOfTheYear(const AValue: TDateTime): TDateTime;", [](Call& c) {
        c.result_real(
            compose(*encode_date(split(c.real(0)).year, 12, 31), *encode_time(23, 59, 59, 999)));
    });
    // Monday is 1, Sunday 7 (ISO 8601).
    e.add_function("function DayOfTheWeek(const AValue: TDateTime): Word;", [](Call& c) {
        std::int64_t days = static_cast<std::int64_t>(std::floor(c.real(0)));
        // ISO numbering: day 0 gives (5 % 7) + 1 = 6, a Saturday, and day 2 gives 1, a Monday.
        c.result_integer(((days + 5) % 7 + 7) % 7 + 1);
    });
    e.add_function("function DayOfTheYear(const AValue: TDateTime): Word;", [](Call& c) {
        DateParts p = split(c.real(0));
        // Whole days since the first day of the year, plus one, so that first day gives 1.
        c.result_integer(static_cast<std::int64_t>(std::floor(c.real(0))) -
                         static_cast<std::int64_t>(*encode_date(p.year, 1, 1)) + 1);
    });
    // IncYear is IncMonth by twelve times the count, so day 29 of month 2 moves to day 28 in a
    // common year.
    e.add_function("function IncYear(const AValue: TDateTime; ANumberOfYears: Integer = 1): "
                   "TDateTime;",
                   [](Call& c) { c.result_real(inc_month(c.real(0), c.integer(1) * 12)); });
    struct Step {
        const char* name;
        const char* count;
        double per_day;
    };
    // per_day is how many units fit in a day, and N units add N / per_day days: IncHour(x, 6) adds
    // 0.25 and IncWeek(x, 2) adds 14.
    static const Step steps[] = {
        {"IncWeek", "ANumberOfWeeks", 1.0 / 7},
        {"IncDay", "ANumberOfDays", 1},
        {"IncHour", "ANumberOfHours", 24},
        {"IncMinute", "ANumberOfMinutes", 1440},
        {"IncSecond", "ANumberOfSeconds", 86400},
        {"IncMilliSecond", "ANumberOfMilliSeconds", kMsPerDay},
    };
    for (const Step& step : steps) {
        double per_day = step.per_day;
        e.add_function("function " + std::string(step.name) + "(const AValue: TDateTime; " +
                           step.count + ": Int64 = 1): TDateTime;",
                       [per_day](Call& c) {
                           c.result_real(c.real(0) + static_cast<double>(c.integer(1)) / per_day);
                       });
    }
    // The Step layout is reused with an empty count. Years and months are approximated from days:
    // 30 days give 30 * 12 / 365.25 ≈ 0.986, so MonthsBetween answers 0.
    static const Step spans[] = {
        {"YearsBetween", "", 1 / 365.25}, {"MonthsBetween", "", 12 / 365.25},
        {"WeeksBetween", "", 1.0 / 7},    {"DaysBetween", "", 1},
        {"HoursBetween", "", 24},         {"MinutesBetween", "", 1440},
        {"SecondsBetween", "", 86400},    {"MilliSecondsBetween", "", kMsPerDay},
    };
    for (const Step& span : spans) {
        double per_day = span.per_day;
        e.add_function(
            "function " + std::string(span.name) + "(const ANow, AThen: TDateTime): Int64;",
            [per_day](Call& c) { c.result_integer(units_between(c.real(0), c.real(1), per_day)); });
    }
    e.add_function("function IsToday(const AValue: TDateTime): Boolean;", [](Call& c) {
        // Only the day parts, by floor, of the value and the current local time are compared.
        c.result_boolean(std::floor(c.real(0)) == std::floor(now_local()));
    });
    e.add_function("function SameDate(const A, B: TDateTime): Boolean;", [](Call& c) {
        c.result_boolean(std::trunc(c.real(0)) == std::trunc(c.real(1)));
    });
    e.add_function("function SameDateTime(const A, B: TDateTime): Boolean;", [](Call& c) {
        // Moments less than a millisecond apart count as equal; CompareDateTime applies the same
        // tolerance.
        c.result_boolean(std::fabs(c.real(0) - c.real(1)) * kMsPerDay < 1);
    });
    e.add_function("function CompareDateTime(const A, B: TDateTime): Integer;", [](Call& c) {
        double d = (c.real(0) - c.real(1)) * kMsPerDay;
        c.result_integer(std::fabs(d) < 1 ? 0 : d < 0 ? -1 : 1);
    });
    e.add_function("function CompareDate(const A, B: TDateTime): Integer;", [](Call& c) {
        // Only the truncated day parts are compared, so times of day never change the answer.
        double a = std::trunc(c.real(0)), b = std::trunc(c.real(1));
        c.result_integer(a == b ? 0 : a < b ? -1 : 1);
    });

    // ---- checks
    e.add_function("procedure Assert(Condition: Boolean; const Msg: string = '');", [](Call& c) {
        if (!c.boolean(0)) {
            std::string_view msg = c.string(1);
            // An empty message falls back to the default text.
            throw ScriptError::of_class("EAssertionFailed", ErrorType::erException,
                                        msg.empty() ? "Assertion failed" : std::string(msg));
        }
    });

    // ---- numbers by picture
    e.add_function(
        "function FormatFloat(const Format: string; Value: Extended): string;", [](Call& c) {
            // An empty picture gives FloatToStr's text.
            c.result_string(c.string(0).empty() ? float_to_str(c.real(1))
                                                : dln::FormatFloat(c.string(0), c.real(1)));
        });

    // ---- waiting
    e.add_function("procedure Sleep(Milliseconds: Cardinal);",
                   [](Call& c) { script_sleep(c, static_cast<std::uint64_t>(c.integer(0))); });
}

// Sleeps in short slices so that a stop requested by the host (from another
// thread, a timer, or its pulse hook) ends the wait; the call then stops the
// run. The pulse hook lets a host on this thread keep its window alive
// meanwhile.
void script_sleep(Call& c, std::uint64_t ms) {
    using Clock = std::chrono::steady_clock;
    Machine& m = c.machine();
    // A max_sleep_ms of 0 means no limit; otherwise the request must fit in what is left of the
    // budget, and min keeps the subtraction from wrapping when slept_ms already exceeds the limit.
    if (m.limits.max_sleep_ms &&
        ms > m.limits.max_sleep_ms - std::min(m.slept_ms, m.limits.max_sleep_ms)) {
        throw ScriptError(ErrorType::erCustomError, "Sleep limit reached");
    }
    // The whole request is charged before waiting, so a sleep cut short by a stop still counts in
    // full.
    m.slept_ms += ms;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    // Each pass calls the pulse hook, then sleeps at most 10 ms, so a stop request is noticed
    // within about one slice.
    while (!m.stop_requested.load(std::memory_order_acquire)) {
        if (m.pulse_hook) {
            m.pulse_hook();
        }
        Clock::time_point now = Clock::now();
        if (now >= end) {
            break;
        }
        std::this_thread::sleep_for(
            std::min<Clock::duration>(end - now, std::chrono::milliseconds(10)));
    }
}

void register_intrinsics(Engine&, Registry& reg) {
    // The index becomes the Intrinsic value, so kIntrinsicNames must list the names in the
    // enumeration's order.
    for (std::size_t i = 0; i < std::size(kIntrinsicNames); ++i) {
        Symbol s;
        s.kind = Symbol::Intrin;
        s.intrinsic = static_cast<Intrinsic>(i);
        reg.add(kIntrinsicNames[i], std::move(s));
    }
}

} // namespace dln::pascal
