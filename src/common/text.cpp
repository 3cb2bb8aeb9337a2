/*
 * Text helpers used by the file formats. Trim narrows a view by moving two indexes inward,
 * TryStrToInt parses integer text into an optional 32-bit value, and HasLineBreak looks for CR or
 * LF. None of them keeps state.
 */
#include "common/text.h"

namespace dln {

std::string_view Trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') {
        ++begin;
    }
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') {
        --end;
    }
    // The result points into the caller's text and is valid only while that text lives; text made
    // only of blanks gives an empty view.
    return text.substr(begin, end - begin);
}

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
    std::size_t i = 0;
    // Only ' ' is skipped here, not tabs, so a leading tab later fails the digit check.
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i < text.size() && (text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    }
    // Empty text, or a sign or prefix with nothing after it, such as "-" or "$", is refused.
    if (i >= text.size()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Checked after every digit, so the 64-bit accumulator cannot overflow and anything past
        // 32 bits fails at once.
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    if (base == 10) {
        // The decimal range is lopsided: "-2147483648" passes (value 0x80000000), while
        // "2147483648" fails.
        if (negative ? value > 0x80000000ull : value > 0x7FFFFFFFull) {
            return std::nullopt;
        }
        std::int64_t v =
            negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
        return static_cast<std::int32_t>(v);
    }
    // Hexadecimal keeps all 32 bits as a bit pattern, so "$FFFFFFFF" gives -1, and "-$1" negates
    // by unsigned wraparound, also giving -1.
    auto v = static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(v)) : v;
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

} // namespace dln
