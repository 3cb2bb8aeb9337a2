#pragma once
// Small text helpers shared by the file formats.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dln {

// Blanks and control characters (bytes up to and including ' ') off both ends.
std::string_view Trim(std::string_view text);

// Integer text as the dialect's runtime reads it: leading blanks, an optional
// sign, decimal digits or hexadecimal after "$", "0x" or "x"; nothing after the
// digits; the value must fit 32 bits (hexadecimal may use all 32 bits).
std::optional<std::int32_t> TryStrToInt(std::string_view text);

// True when the text holds a carriage return or a line feed.
bool HasLineBreak(std::string_view text);

} // namespace dln
