/*
 * Formats values by two pattern languages that follow a script dialect's runtime. Format walks a
 * printf-like pattern ("%[index:][-][width][.precision]type"), takes FormatArg values in order or
 * from an explicit index, and turns each into text through the helpers: fixed_digits for f, n and
 * m, scientific for e, general for g, hex for x and p, and pad_digits for integer precision.
 * FormatFloat splits a picture such as "#,##0.00;(#,##0.00);nil" into up to three sections, parses
 * one with parse_picture and renders it with format_section, choosing the section by sign and by
 * whether the shown digits are all zero. Real numbers are rounded on their 15 significant decimal
 * digits through decimal15 and round_digits. Malformed patterns and mismatched arguments throw
 * FormatError.
 */
#include "format/format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace dln {

namespace {

// Each message holds the whole pattern, so the caller can tell which format failed.
[[noreturn]] void invalid_format(std::string_view pattern) {
    throw FormatError("Invalid format specifier : \"" + std::string(pattern) + "\"");
}
[[noreturn]] void missing_argument(std::string_view pattern) {
    throw FormatError("Missing argument in format \"" + std::string(pattern) + "\"");
}
[[noreturn]] void invalid_index(std::string_view pattern) {
    throw FormatError("Invalid argument index in format \"" + std::string(pattern) + "\"");
}

// The largest width, precision or index a pattern may ask for.
constexpr std::int64_t kMaxNumber = 1000000;

bool is_integer(const FormatArg& a) {
    return a.kind == FormatArg::Kind::Integer || a.kind == FormatArg::Kind::Int64;
}

// The 15 significant digits of |value|: |value| = 0.digits * 10^point.
struct Decimal {
    std::string digits;
    int point = 0;
};

// "%.14e" prints one digit before the point and 14 after, so digits always holds 15 characters and
// point is the exponent plus one: 123.456 prints "1.23456000000000e+02", giving digits
// "123456000000000" and point 3.
Decimal decimal15(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    // buf: d.dddddddddddddde[+-]XX
    Decimal d;
    d.digits += buf[0];
    d.digits.append(buf + 2, 14);
    d.point = std::atoi(std::strchr(buf, 'e') + 1) + 1;
    return d;
}

// Keeps the first `keep` digits, rounding half away from zero (padding with
// zeros when there are fewer); a carry out of the first digit adds a digit.
void round_digits(Decimal& d, std::size_t keep) {
    if (d.digits.size() <= keep) {
        d.digits.resize(keep, '0');
        return;
    }
    bool round_up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (!round_up) {
        return;
    }
    // The carry moves left over 9s: "1995" kept to 3 digits gives "200", and "999" kept to 2 gives
    // "100" with point raised by one.
    std::size_t i = keep;
    while (i > 0 && d.digits[i - 1] == '9') {
        d.digits[i - 1] = '0';
        --i;
    }
    if (i > 0) {
        d.digits[i - 1]++;
    } else {
        d.digits.insert(d.digits.begin(), '1');
        ++d.point;
    }
}

// Decimal digits of |value| rounded half away from zero to `decimals` places,
// working from its 15 significant digits as the script dialect's runtime does.
std::string fixed_digits(double value, int decimals) {
    if (std::isnan(value)) {
        return "Nan";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Inf" : "+Inf";
    }
    Decimal d = decimal15(value);
    // A value too small to reach the first kept place becomes plain zero, which also keeps point +
    // decimals from going negative before the size_t cast; for example, 0.0004 has point -3, below
    // -2 for 2 decimals.
    if (d.point < -decimals) {
        d.digits = "0";
        d.point = 1;
    }
    round_digits(d, static_cast<std::size_t>(d.point + decimals));
    std::string intpart, frac;
    // A point at or below zero means there are no integer digits, so frac starts with -point
    // zeros: 0.005 to 2 places rounds to digits "1" with point -1, giving frac "01" and "0.01".
    if (d.point <= 0) {
        intpart = "0";
        frac = std::string(static_cast<std::size_t>(-d.point), '0') + d.digits;
    } else {
        intpart = d.digits.substr(0, static_cast<std::size_t>(d.point));
        frac = d.digits.substr(static_cast<std::size_t>(d.point));
    }
    frac.resize(static_cast<std::size_t>(decimals), '0');
    // The sign is dropped when every shown digit is zero, so -0.001 to 2 places prints "0.00", not
    // "-0.00".
    bool zero = intpart.find_first_not_of('0') == std::string::npos &&
                frac.find_first_not_of('0') == std::string::npos;
    std::string out = (value < 0 && !zero) ? "-" : "";
    out += intpart;
    if (decimals > 0) {
        out += '.' + frac;
    }
    return out;
}

std::string group_thousands(const std::string& fixed) {
    // A comma goes after a digit when a positive multiple of three digits still follows before the
    // point or the end, so "-1234567.5" becomes "-1,234,567.5"; the sign is copied first and
    // skipped by the loop.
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
    // The significant digit count is clamped to 1..18, and one less is passed to "%E", whose
    // precision counts digits after the point.
    if (precision < 1) {
        precision = 1;
    }
    if (precision > 18) {
        precision = 18;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*E", precision - 1, value);
    std::string s = buf;
    std::size_t e = s.find('E');
    std::string mantissa = s.substr(0, e);
    int exponent = std::atoi(s.c_str() + e + 1);
    char exp[16];
    // The exponent is rewritten with a sign and at least three digits: 1234.5 with precision 3
    // gives "1.23E+003".
    std::snprintf(exp, sizeof exp, "E%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return mantissa + exp;
}

std::string general(double value, int precision) {
    if (std::isnan(value) || std::isinf(value)) {
        return fixed_digits(value, 0);
    }
    // A precision outside 1..15, including the -1 that Format passes when none was written, means
    // 15.
    if (precision < 1 || precision > 15) {
        precision = 15;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*g", precision, value);
    std::string s = buf;
    std::size_t e = s.find('e');
    if (e == std::string::npos) {
        return s;
    }
    int exponent = std::atoi(s.c_str() + e + 1);
    char exp[16];
    // Only the exponent is reshaped, to an upper-case E with an explicit sign and no padding: 1e20
    // prints "1E+20".
    std::snprintf(exp, sizeof exp, "E%c%d", exponent < 0 ? '-' : '+', std::abs(exponent));
    return s.substr(0, e) + exp;
}

std::string hex(std::uint64_t value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(value));
    return buf;
}

// Zero-pads the digits of an integer text to `precision` digits.
std::string pad_digits(std::string text, int precision) {
    // Zeros go after the sign: "-42" to precision 5 becomes "-00042", while a precision of -1 or 0
    // leaves the text as it is.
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
    // Takes a width, precision or index either from '*', which consumes the next argument, or from
    // digits; it answers false when neither is there, leaving value 0.
    auto read_number = [&](int& value) -> bool {
        if (i < n && pattern[i] == '*') {
            ++i;
            if (next_arg >= args.size()) {
                missing_argument(pattern);
            }
            const FormatArg& a = args[next_arg++];
            // The same bound as a written number, either sign (a negative
            // width aligns left), so no width costs gigabytes or overflows.
            if (!is_integer(a) || a.integer > kMaxNumber || a.integer < -kMaxNumber) {
                invalid_format(pattern);
            }
            value = static_cast<int>(a.integer);
            return true;
        }
        bool any = false;
        long long v = 0;
        while (i < n && pattern[i] >= '0' && pattern[i] <= '9') {
            v = v * 10 + (pattern[i] - '0');
            // Checked after each digit, so a long run of digits fails before v can overflow.
            if (v > kMaxNumber) {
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
        // A lone '%' at the end of the pattern is an error.
        if (i >= n) {
            invalid_format(pattern);
        }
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
        // Digits count as an index only when ':' follows them; otherwise they are left for the
        // width, so "%1:s" takes argument 1 while "%10s" has width 10.
        if (digits_end > i && digits_end < n && pattern[digits_end] == ':') {
            int index = 0;
            read_number(index);
            // The index moves the running position, so later specifiers without an index continue
            // from the next argument after it.
            next_arg = static_cast<std::size_t>(index);
            // Steps over the ':' that read_number stopped at.
            ++i;
        }
        bool left = false;
        if (i < n && pattern[i] == '-') {
            left = true;
            ++i;
        }
        int width = 0;
        read_number(width);
        // A negative width, which only '*' can supply, also aligns left.
        if (width < 0) {
            left = true;
            width = -width;
        }
        int precision = -1;
        if (i < n && pattern[i] == '.') {
            ++i;
            // A '.' with no digits after it gives precision 0, not the default -1, so "%.f" shows
            // no decimals.
            precision = 0;
            read_number(precision);
        }
        if (i >= n) {
            invalid_format(pattern);
        }
        // Setting bit 0x20 lower-cases an ASCII letter, so "%D" reads as "%d".
        char type = static_cast<char>(pattern[i] | 0x20);
        ++i;
        if (std::strchr("duxsfegnmp", type) == nullptr) {
            invalid_format(pattern);
        }
        if (next_arg >= args.size()) {
            // An index beyond the argument count is an index error; an index equal to it, or
            // running out of arguments in order, is a missing argument.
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
            // A 32-bit argument is shown as its unsigned 32-bit value, so -1 prints "4294967295";
            // a 64-bit argument is shown as an unsigned 64-bit value.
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
            // The same width split applies to hex: an Integer -1 gives "FFFFFFFF", not sixteen
            // F's.
            text = a.kind == FormatArg::Kind::Integer ? hex(static_cast<std::uint32_t>(a.integer))
                                                      : hex(static_cast<std::uint64_t>(a.integer));
            if (type == 'p') {
                // %p always pads to eight hex digits, whatever precision was written.
                precision = 8;
            }
            text = pad_digits(text, precision);
            break;
        case 's':
            if (a.kind != FormatArg::Kind::String && a.kind != FormatArg::Kind::Char) {
                invalid_format(pattern);
            }
            text = a.text;
            // For strings, precision is a maximum length counted in bytes: "%.3s" of "abcdef"
            // gives "abc".
            if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) {
                text.resize(static_cast<std::size_t>(precision));
            }
            break;
        default: // f e g n m: real numbers only
            if (a.kind != FormatArg::Kind::Float) {
                invalid_format(pattern);
            }
            if (type == 'f') {
                // Fixed-point decimals default to 2 and are capped at 18.
                text = fixed_digits(a.real, precision < 0 ? 2 : std::min(precision, 18));
            } else if (type == 'n') {
                text = group_thousands(
                    fixed_digits(a.real, precision < 0 ? 2 : std::min(precision, 18)));
            } else if (type == 'm') {
                std::string amount = group_thousands(
                    fixed_digits(std::fabs(a.real), precision < 0 ? 2 : std::min(precision, 18)));
                // The minus appears only when the amount shows a non-zero digit, so -0.001 prints
                // "$0.00" and -1234.5 prints "-$1,234.50".
                text = (a.real < 0 && amount.find_first_not_of("0.,") != std::string::npos)
                           ? "-$" + amount
                           : "$" + amount;
            } else if (type == 'e') {
                // With no precision, %e shows 15 significant digits.
                text = scientific(a.real, precision < 0 ? 15 : precision);
            } else {
                text = general(a.real, precision);
            }
            break;
        }
        // Padding uses blanks only and never cuts text that is longer than the width.
        if (static_cast<int>(text.size()) < width) {
            std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

namespace {

// One section of a FormatFloat picture, taken apart.
struct Picture {
    // Tokens keep the picture's order, so literal text lands between the digits where it was
    // written.
    struct Token {
        enum Kind { IntDigit, FracDigit, Point, Text, Exponent } kind;
        std::string text; // Text; Exponent: the letter as written
        int index = 0;    // IntDigit and FracDigit: place among their kind, from the left
    };
    std::vector<Token> tokens;
    int int_places = 0, frac_places = 0;
    int first_int_zero = -1; // the first integer '0' place: zeros show from here on
    int min_frac = 0;        // fraction digits up to the last '0' place always show
    bool thousands = false;
    bool scientific = false;
    bool exp_plus = false; // E+: a sign on positive exponents too
    int exp_digits = 0;

    bool has_places() const { return int_places + frac_places > 0; }
};

// Walks the picture once: '0' and '#' become digit places, the first '.' becomes the point, and
// quoted or other characters become text; ',' in the integer part only turns on grouping and takes
// no place.
Picture parse_picture(std::string_view s) {
    Picture p;
    bool after_point = false;
    std::size_t i = 0;
    auto text = [&](std::string t) {
        if (!p.tokens.empty() && p.tokens.back().kind == Picture::Token::Text) {
            p.tokens.back().text += t;
        } else {
            p.tokens.push_back({Picture::Token::Text, std::move(t)});
        }
    };
    while (i < s.size()) {
        char c = s[i];
        // Quoted text is copied without its quotes, and an unclosed quote runs to the end of the
        // section.
        if (c == '"' || c == '\'') {
            std::size_t end = s.find(c, i + 1);
            if (end == std::string_view::npos) {
                end = s.size();
            }
            text(std::string(s.substr(i + 1, end - i - 1)));
            i = end + 1;
            continue;
        }
        // After an exponent, '0', '#', '.' and ',' no longer make places and become text; the
        // exponent's own zeros are consumed in the exponent branch.
        if ((c == '0' || c == '#') && !p.scientific) {
            if (after_point) {
                p.tokens.push_back({Picture::Token::FracDigit, {}, p.frac_places++});
                if (c == '0') {
                    // min_frac follows the last '0' after the point: in "0.0#0#" it ends at 3.
                    p.min_frac = p.frac_places;
                }
            } else {
                if (c == '0' && p.first_int_zero < 0) {
                    p.first_int_zero = p.int_places;
                }
                p.tokens.push_back({Picture::Token::IntDigit, {}, p.int_places++});
            }
        } else if (c == '.' && !p.scientific) {
            // A second '.' is dropped, becoming neither text nor a place.
            if (!after_point) {
                after_point = true;
                p.tokens.push_back({Picture::Token::Point, {}});
            }
        } else if (c == ',' && !p.scientific) {
            p.thousands = !after_point || p.thousands;
        } else if ((c == 'E' || c == 'e') && !p.scientific && i + 1 < s.size() &&
                   (s[i + 1] == '+' || s[i + 1] == '-')) {
            p.scientific = true;
            p.exp_plus = s[i + 1] == '+';
            p.tokens.push_back({Picture::Token::Exponent, std::string(1, c)});
            i += 2;
            while (i < s.size() && s[i] == '0') {
                ++p.exp_digits;
                ++i;
            }
            p.exp_digits = std::min(p.exp_digits, 4);
            continue;
        } else {
            text(std::string(1, c));
        }
        ++i;
    }
    if (p.scientific) {
        // Grouping is never applied in scientific form.
        p.thousands = false;
    }
    return p;
}

// |value| by one section; `zero` tells whether the shown digits are all zero.
std::string format_section(const Picture& p, double value, bool& zero) {
    std::string int_digits, frac_digits;
    int exponent = 0;
    if (!p.scientific) {
        // Fixed form rounds |value| to as many decimals as the picture has fraction places; the
        // caller adds any sign.
        std::string fixed = fixed_digits(std::fabs(value), p.frac_places);
        std::size_t dot = fixed.find('.');
        int_digits = fixed.substr(0, dot);
        if (dot != std::string::npos) {
            frac_digits = fixed.substr(dot + 1);
        }
    } else if (value != 0) {
        Decimal d = decimal15(value);
        // Keeps as many significant digits as there are places, at least one, and sets the
        // exponent so they fill the integer places: 1234.5 with "00.00E+00" rounds to "1235" with
        // point 4, giving exponent 2, integer "12" and fraction "35".
        round_digits(d, static_cast<std::size_t>(std::max(1, p.int_places + p.frac_places)));
        exponent = d.point - p.int_places;
        std::size_t split = std::min(d.digits.size(), static_cast<std::size_t>(p.int_places));
        int_digits = d.digits.substr(0, split);
        frac_digits = d.digits.substr(split);
    } else {
        // Zero in scientific form gets no integer digits, all fraction places as '0', and exponent
        // 0.
        frac_digits.assign(static_cast<std::size_t>(p.frac_places), '0');
    }
    // zero is taken before the '#' trimming below, so the choice of the zero section rests on
    // every rounded digit.
    zero = int_digits.find_first_not_of('0') == std::string::npos &&
           frac_digits.find_first_not_of('0') == std::string::npos;
    if (int_digits.find_first_not_of('0') == std::string::npos) {
        int_digits.clear(); // '#' places show nothing for a zero integer part
    }
    // Fraction zeros past min_frac are dropped, so '#' places show nothing: 1.5 with "0.0#" shows
    // "1.5".
    while (static_cast<int>(frac_digits.size()) > p.min_frac && frac_digits.back() == '0') {
        frac_digits.pop_back();
    }

    std::string out;
    const int n_int = static_cast<int>(int_digits.size());
    // Integer digits are written by their place counted from the right; the
    // first integer place also takes the digits that have no place of their own.
    int next = std::max(n_int, p.int_places) - 1;
    // For example, 12345 with "#0" starts next at 4: the first place writes "1234" and the last
    // writes "5".
    auto int_through = [&](int last) {
        for (; next >= last && next >= 0; --next) {
            int place = p.int_places - 1 - next; // from the left; negative: no place
            if (next < n_int) {
                out += int_digits[static_cast<std::size_t>(n_int - 1 - next)];
            } else if (p.first_int_zero >= 0 && place >= p.first_int_zero) {
                out += '0';
            } else {
                continue;
            }
            // A comma follows a digit whose count from the right is a positive multiple of three,
            // so with grouping 1234567 shows "1,234,567".
            if (p.thousands && next > 0 && next % 3 == 0) {
                out += ',';
            }
        }
    };
    for (const auto& t : p.tokens) {
        switch (t.kind) {
        case Picture::Token::IntDigit:
            int_through(p.int_places - 1 - t.index);
            break;
        case Picture::Token::Point:
            // Every token that is not an integer place first writes any integer digits still owed,
            // so they never appear after the point or the exponent.
            int_through(0);
            // The point is written only when some fraction digit survives trimming: 2 with "0.##"
            // shows "2".
            if (!frac_digits.empty()) {
                out += '.';
            }
            break;
        case Picture::Token::FracDigit:
            int_through(0);
            if (t.index < static_cast<int>(frac_digits.size())) {
                out += frac_digits[static_cast<std::size_t>(t.index)];
            }
            break;
        case Picture::Token::Exponent: {
            int_through(0);
            out += t.text;
            // A negative exponent always shows '-'; a positive one shows '+' only under "E+".
            if (exponent < 0) {
                out += '-';
            } else if (p.exp_plus) {
                out += '+';
            }
            std::string e = std::to_string(std::abs(exponent));
            if (static_cast<int>(e.size()) < p.exp_digits) {
                e.insert(0, static_cast<std::size_t>(p.exp_digits) - e.size(), '0');
            }
            out += e;
            break;
        }
        case Picture::Token::Text:
            out += t.text;
            break;
        }
    }
    // A picture with no digit places writes only its text, and the value does not appear.
    if (p.has_places()) {
        int_through(0);
    }
    return out;
}

// Splits on ';' outside quotes into at most three sections; any ';' after the second split stays
// inside the third section.
std::vector<std::string_view> picture_sections(std::string_view pattern) {
    std::vector<std::string_view> sections;
    std::size_t start = 0;
    char quote = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (quote) {
            quote = c == quote ? 0 : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';' && sections.size() < 2) {
            sections.push_back(pattern.substr(start, i - start));
            start = i + 1;
        }
    }
    sections.push_back(pattern.substr(start));
    return sections;
}

} // namespace

std::string FormatFloat(std::string_view pattern, double value) {
    if (std::isnan(value) || std::isinf(value)) {
        return fixed_digits(value, 0);
    }
    // An empty picture falls back to general format with 15 digits.
    if (pattern.empty()) {
        return general(value, 15);
    }
    std::vector<std::string_view> sections = picture_sections(pattern);
    // The negative section writes no sign of its own; an empty one falls back
    // to the first section with a minus sign.
    bool negative_section = value < 0 && sections.size() >= 2 && !sections[1].empty();
    bool zero = false;
    std::string out =
        format_section(parse_picture(sections[negative_section ? 1 : 0]), value, zero);
    // zero reflects the digits the chosen section shows, so 0.004 under "0.00" counts as zero and
    // takes the third section when there is one.
    if (zero) {
        if (sections.size() >= 3 && !sections[2].empty()) {
            return format_section(parse_picture(sections[2]), 0.0, zero);
        }
        // A value that rounds to zero shows no sign.
        return format_section(parse_picture(sections[0]), 0.0, zero);
    }
    // Only the first section gets a minus sign added: -1.5 under "0.0" gives "-1.5", but under
    // "0.0;(0.0)" it gives "(1.5)".
    if (value < 0 && !negative_section) {
        out.insert(0, 1, '-');
    }
    return out;
}

} // namespace dln
