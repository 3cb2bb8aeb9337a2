// The standard routines: strings, conversions, math, dates and the script's
// view of its errors. Each is registered by its declaration text, like any
// host function.

#include "pascal/library.h"
#include "pascal/machine.h"
#include "pascal/types.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <random>

namespace dln::pascal {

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
    if (i >= s.size()) {
        return std::nullopt;
    }
    std::uint64_t v = 0;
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
        if (v > (max - d) / base) {
            return std::nullopt;
        }
        v = v * base + d;
    }
    if (hex && !wide) {
        v = static_cast<std::uint32_t>(v);
        std::int64_t r = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        return neg ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(r)) : r;
    }
    std::int64_t r = static_cast<std::int64_t>(v);
    return neg ? static_cast<std::int64_t>(0 - v) : r;
}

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
    std::string text(s.substr(start));
    double v = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(v)) {
        return std::nullopt;
    }
    return v;
}

namespace {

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

int compare_text(std::string_view a, std::string_view b) {
    std::string x = ascii_case(a, false), y = ascii_case(b, false);
    int c = x.compare(y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

std::size_t last_separator(std::string_view path) {
    std::size_t p = path.find_last_of("\\/:");
    return p;
}

// Days from 1899-12-30 for a civil date, and back (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468 + 25569;
}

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

struct DateParts {
    std::int64_t year;
    unsigned month, day, hour, minute, second, ms;
};

DateParts split(double dt) {
    DateParts p{};
    double days = std::floor(dt);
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

std::string two(unsigned v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02u", v % 100u);
    return b;
}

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
            ++i;
            continue;
        }
        std::size_t n = run(c);
        switch (c) {
        case 'y':
            out += n <= 2 ? two(static_cast<unsigned>(p.year % 100)) : std::to_string(p.year);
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
        after_hour = c == 'h' || (after_hour && c != 'd' && c != 'y' && c != 'm' &&
                                  !std::isalpha(static_cast<unsigned char>(c)));
        i += n;
    }
    return out;
}

std::mt19937& rng() {
    static thread_local std::mt19937 gen(20111214u);
    return gen;
}

} // namespace

std::string float_to_str(double v) {
    if (std::isnan(v)) {
        return "Nan";
    }
    if (std::isinf(v)) {
        return v > 0 ? "+Inf" : "-Inf";
    }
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
    bool neg = !exp.empty() && exp[0] == '-';
    std::size_t k = 0;
    while (k < exp.size() && (exp[k] == '+' || exp[k] == '-' || exp[k] == '0')) {
        ++k;
    }
    return mant + "E" + (neg ? "-" : "") + exp.substr(k);
}

void register_runtime_library(Engine& e) {
    e.add_type("TIFException",
               "(erNoError, erCannotImport, erInvalidType, ErInternalError, erInvalidHeader, "
               "erInvalidOpcode, erInvalidOpcodeParameter, erNoMainProc, erOutOfGlobalVarsRange, "
               "erOutOfProcRange, ErOutOfRange, erOutOfStackRange, ErTypeMismatch, "
               "erUnexpectedEof, erVersionError, ErDivideByZero, ErMathError, erCouldNotCallProc, "
               "erOutofRecordRange, erOutOfMemory, erException, erNullPointerException, "
               "erNullVariantError, erInterfaceNotSupported, erCustomError)");
    e.add_type("TReplaceFlag", "(rfReplaceAll, rfIgnoreCase)");
    e.add_type("TReplaceFlags", "set of TReplaceFlag");

    // ---- errors
    e.add_function("procedure RaiseException(Ex: TIFException; const Param: string);", [](Call& c) {
        throw ScriptError(static_cast<ErrorType>(c.integer(0)), std::string(c.string(1)));
    });
    e.add_function("procedure RaiseLastException;", [](Call& c) {
        const CurrentException& x = c.machine().exc;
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
            throw ScriptError(ErrorType::erException,
                              "\"" + std::string(c.string(0)) + "\" is an invalid float");
        }
        c.result_real(*v);
    });
    e.add_function("function StrToFloatDef(const S: string; Default: Extended): Extended;",
                   [](Call& c) { c.result_real(parse_float(c.string(0)).value_or(c.real(1))); });
    e.add_function("function BoolToStr(B: Boolean): string;",
                   [](Call& c) { c.result_string(c.boolean(0) ? "True" : "False"); });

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
    e.add_function("function StringOfChar(C: Char; Count: Integer): string;", [](Call& c) {
        std::int64_t n = c.integer(1);
        if (n <= 0) {
            c.result_string({});
            return;
        }
        if (static_cast<std::uint64_t>(n) > c.machine().limits.max_string) {
            throw ScriptError(ErrorType::erOutOfMemory, "Out of memory: string too long");
        }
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
                       bool all = c.set(3) & 1, icase = c.set(3) & 2;
                       if (from.empty()) {
                           c.result_string(s);
                           return;
                       }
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
                           if (out.size() > c.machine().limits.max_string) {
                               throw ScriptError(ErrorType::erOutOfMemory,
                                                 "Out of memory: string too long");
                           }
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
        c.result_string(p == std::string_view::npos ? std::string()
                                                    : std::string(s.substr(0, p + 1)));
    });
    e.add_function("function ExtractFileExt(const FileName: string): string;", [](Call& c) {
        std::string_view s = c.string(0);
        std::size_t dot = s.find_last_of('.');
        std::size_t sep = last_separator(s);
        bool ok = dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep);
        c.result_string(ok ? std::string(s.substr(dot)) : std::string());
    });
    e.add_function(
        "function ChangeFileExt(const FileName, Extension: string): string;", [](Call& c) {
            std::string_view s = c.string(0);
            std::size_t dot = s.find_last_of('.');
            std::size_t sep = last_separator(s);
            bool ok = dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep);
            c.result_string(std::string(ok ? s.substr(0, dot) : s) + std::string(c.string(1)));
        });

    // ---- math
    e.add_function("function Round(X: Extended): Int64;", [](Call& c) {
        double v = std::nearbyint(c.real(0)); // halves go to the even neighbour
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
    e.add_function("function Int(X: Extended): Extended;",
                   [](Call& c) { c.result_real(std::trunc(c.real(0)) + 0.0); });
    e.add_function("function Frac(X: Extended): Extended;",
                   [](Call& c) { c.result_real(c.real(0) - std::trunc(c.real(0))); });
    e.add_function("function Sqrt(X: Extended): Extended;", [](Call& c) {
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
        c.result_integer(static_cast<std::int64_t>(rng()() % static_cast<std::uint64_t>(n)));
    });
    e.add_function("procedure Randomize;", [](Call&) {
        rng().seed(
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    });

    // ---- dates and times (TDateTime: days since 1899-12-30)
    e.add_function("function Now: TDateTime;", [](Call& c) { c.result_real(now_local()); });
    e.add_function("function Date: TDateTime;",
                   [](Call& c) { c.result_real(std::floor(now_local())); });
    e.add_function("function Time: TDateTime;", [](Call& c) {
        double n = now_local();
        c.result_real(n - std::floor(n));
    });
    e.add_function("function EncodeDate(Year, Month, Day: Word): TDateTime;", [](Call& c) {
        std::int64_t y = c.integer(0), m = c.integer(1), d = c.integer(2);
        static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 ||
            d > mdays[m - 1] + (m == 2 && leap ? 1 : 0)) {
            throw ScriptError(ErrorType::erException, "Invalid argument to date encode");
        }
        c.result_real(static_cast<double>(
            days_from_civil(y, static_cast<unsigned>(m), static_cast<unsigned>(d))));
    });
    e.add_function("function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;", [](Call& c) {
        std::int64_t h = c.integer(0), m = c.integer(1), s = c.integer(2), ms = c.integer(3);
        if (h > 23 || m > 59 || s > 59 || ms > 999) {
            throw ScriptError(ErrorType::erException, "Invalid argument to time encode");
        }
        c.result_real((static_cast<double>(h) * 3600000.0 + static_cast<double>(m) * 60000.0 +
                       static_cast<double>(s) * 1000.0 + static_cast<double>(ms)) /
                      86400000.0);
    });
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
        c.result_integer(r + 1);
    });
    e.add_function("function FormatDateTime(const Format: string; DateTime: TDateTime): string;",
                   [](Call& c) { c.result_string(format_date_time(c.string(0), c.real(1))); });
    e.add_function("function DateToStr(D: TDateTime): string;",
                   [](Call& c) { c.result_string(format_date_time("dd.mm.yyyy", c.real(0))); });
    e.add_function("function TimeToStr(D: TDateTime): string;",
                   [](Call& c) { c.result_string(format_date_time("hh:nn:ss", c.real(0))); });
    e.add_function("function DateTimeToStr(D: TDateTime): string;", [](Call& c) {
        c.result_string(format_date_time("dd.mm.yyyy hh:nn:ss", c.real(0)));
    });
}

void register_intrinsics(Engine&, Registry& reg) {
    static const std::pair<const char*, Intrinsic> names[] = {
        {"Length", Intrinsic::Length},
        {"SetLength", Intrinsic::SetLength},
        {"High", Intrinsic::High},
        {"Low", Intrinsic::Low},
        {"Inc", Intrinsic::Inc},
        {"Dec", Intrinsic::Dec},
        {"Ord", Intrinsic::Ord},
        {"Chr", Intrinsic::Chr},
        {"Succ", Intrinsic::Succ},
        {"Pred", Intrinsic::Pred},
        {"Include", Intrinsic::Include},
        {"Exclude", Intrinsic::Exclude},
        {"Copy", Intrinsic::Copy},
        {"Delete", Intrinsic::Delete},
        {"Insert", Intrinsic::Insert},
        {"Pos", Intrinsic::Pos},
        {"Format", Intrinsic::Format},
        {"Exit", Intrinsic::Exit},
        {"Break", Intrinsic::Break},
        {"Continue", Intrinsic::Continue},
        {"Assigned", Intrinsic::Assigned},
        {"Abs", Intrinsic::Abs},
        {"Sqr", Intrinsic::Sqr},
        {"GetArrayLength", Intrinsic::GetArrayLength},
        {"SetArrayLength", Intrinsic::SetArrayLength},
        {"StrGet", Intrinsic::StrGet},
        {"StrSet", Intrinsic::StrSet},
    };
    for (const auto& [name, what] : names) {
        Symbol s;
        s.k = Symbol::Intrin;
        s.intrinsic = what;
        reg.add(name, std::move(s));
    }
}

} // namespace dln::pascal
