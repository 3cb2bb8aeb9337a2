/*
 * Expands a printf-like pattern against a list of typed arguments into a string, one placeholder
 * at a time. Format copies plain characters and, for each placeholder, reads an optional index, a
 * '-' flag, a width and a precision (digits, or '*' taking an integer argument), then the type
 * letter. The helpers turn the chosen argument into text, and Format pads that text with spaces to
 * the width. Reals go through fixed_digits for f, n and m, scientific for e and general for g;
 * integers go through pad_digits and hex. A malformed placeholder or an argument of the wrong kind
 * throws FormatError through the three raising helpers.
 */
#include "common/format.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace dln {

namespace {

[[noreturn]] void invalid_format(std::string_view pattern) {
    throw FormatError("Invalid format specifier : \"" + std::string(pattern) + "\"");
}
[[noreturn]] void missing_argument(std::string_view pattern) {
    throw FormatError("Missing argument in format \"" + std::string(pattern) + "\"");
}
[[noreturn]] void invalid_index(std::string_view pattern) {
    throw FormatError("Invalid argument index in format \"" + std::string(pattern) + "\"");
}

// Both integer kinds share the integer field, so either may feed d, u, x, p or a '*' width or
// precision.
bool is_integer(const FormatArg& a) {
    return a.kind == FormatArg::Kind::Integer || a.kind == FormatArg::Kind::Int64;
}

// Decimal digits of |value| rounded half away from zero to `decimals` places,
// working from its 15 significant digits as the script dialect's runtime does.
std::string fixed_digits(double value, int decimals) {
    // NaN and infinities get fixed words and skip the digit arithmetic; scientific and general
    // reuse these words.
    if (std::isnan(value)) {
        return "Nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Inf" : "+Inf";
    }
    char buf[64];
    // %.14e gives exactly 15 significant digits, already rounded by the C library, and the manual
    // rounding below works on those. So 2.345, stored slightly below, still reads as 2345 and
    // rounds up. At 2 decimals: digits 234500000000000, exponent 0, point 1, wanted 3; digits[3]
    // is '5', so 234 becomes 235 and the result is 2.35.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    // buf: d.dddddddddddddde[+-]XX
    std::string digits;
    digits += buf[0];
    digits.append(buf + 2, 14);
    int exponent = std::atoi(std::strchr(buf, 'e') + 1);
    // value = 0.digits * 10^(exponent+1)
    int point = exponent + 1; // digits before the decimal point
    // A value far below the last decimal is treated as zero: 1e-10 at 2 decimals has point -9,
    // below -3, and becomes digits 0 with point 1.
    if (point < -decimals - 1) {
        digits = "0";
        point = 1;
    }
    // Pad so that the digits reach the wanted decimals (plus one for rounding).
    int wanted = point + decimals;
    // A wanted of exactly 0 is kept, so digits[0] alone decides the rounding. For 0.005 at 2
    // decimals, point is -2; the digit '5' rounds up from an empty string, a '1' is inserted,
    // point becomes -1, and the result is 0.01.
    if (wanted < 0) {
        digits = "0";
        point = 1;
        wanted = point + decimals;
    }
    // One digit beyond wanted must exist to decide the rounding.
    while (static_cast<int>(digits.size()) < wanted + 1) {
        digits += '0';
    }
    bool round_up = digits[static_cast<std::size_t>(wanted)] >= '5';
    digits.resize(static_cast<std::size_t>(wanted));
    if (round_up) {
        // The carry runs through trailing 9s. If every digit was 9, a new leading '1' lengthens
        // the integer part: 9.996 at 2 places has digits 999 rounding to 1000 with point 2, giving
        // 10.00.
        int i = wanted - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') {
            digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i >= 0) {
            digits[static_cast<std::size_t>(i)]++;
        } else {
            digits.insert(digits.begin(), '1');
            ++point;
        }
    }
    std::string intpart, frac;
    // A value below 1 gets zeros between the point and its first digit.
    if (point <= 0) {
        intpart = "0";
        frac = std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else {
        intpart = digits.substr(0, static_cast<std::size_t>(point));
        frac = digits.substr(static_cast<std::size_t>(point));
    }
    frac.resize(static_cast<std::size_t>(decimals), '0');
    // The sign is dropped when everything rounded to zero, so -0.001 at 2 decimals gives 0.00, not
    // -0.00.
    bool zero = intpart.find_first_not_of('0') == std::string::npos &&
                frac.find_first_not_of('0') == std::string::npos;
    std::string out = (value < 0 && !zero) ? "-" : "";
    out += intpart;
    if (decimals > 0) {
        out += '.' + frac;
    }
    return out;
}

// Inserts a comma before each group of three integer digits, counted back from the point and after
// a leading '-'; -1234567.89 becomes -1,234,567.89. It expects non-empty text, as fixed_digits
// gives.
std::string group_thousands(const std::string& fixed) {
    std::size_t start = fixed[0] == '-' ? 1 : 0;
    std::size_t dot = fixed.find('.');
    std::size_t end = dot == std::string::npos ? fixed.size() : dot;
    std::string out = fixed.substr(0, start);
    for (std::size_t i = start; i < end; ++i) {
        out += fixed[i];
        std::size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0) {
            out += ',';
        }
    }
    out += fixed.substr(end);
    return out;
}

// Scientific notation as "d.ddddE+ddd" with `precision` significant digits.
std::string scientific(double value, int precision) {
    if (std::isnan(value) || std::isinf(value)) {
        return fixed_digits(value, 0);
    }
    // The precision counts significant digits and is clamped to 1..18.
    if (precision < 1) {
        precision = 1;
    }
    if (precision > 18) {
        precision = 18;
    }
    char buf[64];
    // The C library does this rounding, not fixed_digits. Its exponent is then rewritten with a
    // sign and at least three digits, so 1234.5 at precision 3 gives 1.23E+003.
    std::snprintf(buf, sizeof buf, "%.*E", precision - 1, value);
    std::string s = buf;
    std::size_t e = s.find('E');
    std::string mantissa = s.substr(0, e);
    int exponent = std::atoi(s.c_str() + e + 1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return mantissa + exp;
}

std::string general(double value, int precision) {
    if (std::isnan(value) || std::isinf(value)) {
        return fixed_digits(value, 0);
    }
    // An unset precision (-1), zero, or anything over 15 falls back to 15.
    if (precision < 1 || precision > 15) {
        precision = 15;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", precision, value);
    std::string s = buf;
    std::size_t e = s.find('e');
    // When %g chose plain notation, the text is returned unchanged. Otherwise the exponent is
    // rewritten without padding, so 1e-05 becomes 1E-5.
    if (e == std::string::npos) {
        return s;
    }
    int exponent = std::atoi(s.c_str() + e + 1);
    char exp[16];
    std::snprintf(exp, sizeof exp, "E%c%d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return s.substr(0, e) + exp;
}

std::string hex(std::uint64_t value) {
    char buf[32];
    // Upper-case hex digits, with no prefix and no padding.
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
    return buf;
}

// Zero-pads the digits of an integer text to `precision` digits.
std::string pad_digits(std::string text, int precision) {
    // Zeros go after a minus sign, so -5 at precision 3 gives -005. A precision of 0 or below, or
    // digits already long enough, leave the text as it is.
    std::size_t sign = (!text.empty() && text[0] == '-') ? 1 : 0;
    std::size_t digits = text.size() - sign;
    if (precision > 0 && digits < static_cast<std::size_t>(precision)) {
        text.insert(sign, static_cast<std::size_t>(precision) - digits, '0');
    }
    return text;
}

} // namespace

std::string Format(std::string_view pattern, const std::vector<FormatArg>& args) {
    std::string out;
    std::size_t next_arg = 0;
    std::size_t i = 0;
    const std::size_t n = pattern.size();
    // Reads a width, precision or index, either as '*' or as a run of decimal digits. A '*' takes
    // the next argument and requires an integer kind. With no digits, value becomes 0 and the
    // result is false.
    auto read_number = [&](int& value) -> bool {
        if (i < n && pattern[i] == '*') {
            ++i;
            if (next_arg >= args.size()) {
                missing_argument(pattern);
            }
            const FormatArg& a = args[next_arg++];
            if (!is_integer(a)) {
                invalid_format(pattern);
            }
            value = static_cast<int>(a.integer);
            return true;
        }
        bool any = false;
        long long v = 0;
        while (i < n && pattern[i] >= '0' && pattern[i] <= '9') {
            v = v * 10 + (pattern[i] - '0');
            // The check runs per digit, so the accumulator stays far from overflow before the
            // throw.
            if (v > 1000000) {
                invalid_format(pattern);
            }
            ++i;
            any = true;
        }
        value = static_cast<int>(v);
        return any;
    };
    while (i < n) {
        char c = pattern[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        ++i;
        if (i >= n) {
            invalid_format(pattern);
        }
        // %% gives a literal percent sign and uses no argument.
        if (pattern[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // [index:]
        std::size_t digits_end = i;
        while (digits_end < n && pattern[digits_end] >= '0' && pattern[digits_end] <= '9') {
            ++digits_end;
        }
        // Only digits directly followed by ':' are an index; otherwise those digits are the width
        // and are read again below. The index moves next_arg, so later placeholders continue from
        // index + 1.
        if (digits_end > i && digits_end < n && pattern[digits_end] == ':') {
            int index = 0;
            read_number(index);
            next_arg = static_cast<std::size_t>(index);
            ++i;
        }
        bool left = false;
        if (i < n && pattern[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0;
        read_number(width);
        // A negative '*' width means left-justify, using its absolute value.
        if (width < 0) {
            left = true;
            width = -width;
        }
        int precision = -1;
        if (i < n && pattern[i] == '.') {
            ++i;
            precision = 0;
            read_number(precision);
        }
        if (i >= n) {
            invalid_format(pattern);
        }
        // Setting bit 0x20 lets upper-case type letters match their lower-case forms.
        char type = static_cast<char>(pattern[i] | 0x20);
        ++i;
        if (std::strchr("duxsfegnmp", type) == nullptr) {
            invalid_format(pattern);
        }
        // An index exactly at the end counts as a missing argument; one beyond the end is a bad
        // index.
        if (next_arg >= args.size()) {
            if (next_arg > args.size()) {
                invalid_index(pattern);
            }
            missing_argument(pattern);
        }
        const FormatArg& a = args[next_arg++];
        std::string text;
        switch (type) {
        case 'd':
            if (!is_integer(a)) {
                invalid_format(pattern);
            }
            text = pad_digits(std::to_string(a.integer), precision);
            break;
        case 'u':
            if (!is_integer(a)) {
                invalid_format(pattern);
            }
            // A 32-bit Integer is read as unsigned 32 bits, so -1 prints 4294967295; an Int64 is
            // read as unsigned 64 bits.
            text = pad_digits(a.kind == FormatArg::Kind::Integer
                                  ? std::to_string(static_cast<std::uint32_t>(a.integer))
                                  : std::to_string(static_cast<std::uint64_t>(a.integer)),
                              precision);
            break;
        case 'x':
        case 'p':
            if (!is_integer(a)) {
                invalid_format(pattern);
            }
            text = a.kind == FormatArg::Kind::Integer ? hex(static_cast<std::uint32_t>(a.integer))
                                                      : hex(static_cast<std::uint64_t>(a.integer));
            // p always shows at least eight hex digits, replacing any given precision.
            if (type == 'p') {
                precision = 8;
            }
            text = pad_digits(text, precision);
            break;
        case 's':
            if (a.kind != FormatArg::Kind::String && a.kind != FormatArg::Kind::Char) {
                invalid_format(pattern);
            }
            text = a.text;
            // The precision cuts a string to that many bytes.
            if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) {
                text.resize(static_cast<std::size_t>(precision));
            }
            break;
        default: // f e g n m: real numbers only
            if (a.kind != FormatArg::Kind::Float) {
                invalid_format(pattern);
            }
            if (type == 'f') {
                // f, n and m default to 2 decimals and are capped at 18.
                text = fixed_digits(a.real, precision < 0 ? 2 : std::min(precision, 18));
            } else if (type == 'n') {
                text = group_thousands(
                    fixed_digits(a.real, precision < 0 ? 2 : std::min(precision, 18)));
            } else if (type == 'm') {
                std::string amount = group_thousands(
                    fixed_digits(std::fabs(a.real), precision < 0 ? 2 : std::min(precision, 18)));
                // The amount is built from the absolute value. The minus sign comes from the real
                // value and is shown only if some non-zero digit survives rounding.
                text = (a.real < 0 && amount.find_first_not_of("0.,") != std::string::npos)
                           ? "-$" + amount
                           : "$" + amount;
            } else if (type == 'e') {
                text = scientific(a.real, precision < 0 ? 15 : precision);
            } else {
                text = general(a.real, precision);
            }
            break;
        }
        // The width only pads with spaces; longer text is never cut.
        if (static_cast<int>(text.size()) < width) {
            std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

} // namespace dln
