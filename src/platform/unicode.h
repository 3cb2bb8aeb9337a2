#pragma once
// UTF-8 / UTF-16 conversion and simple case folding, shared by the registry
// store (Wine writes UTF-16 code units), the version reader (PE strings are
// UTF-16LE) and the case-insensitive path resolution.

#include <cstdint>
#include <string>
#include <string_view>

namespace dln::platform {

// Invalid UTF-8 bytes become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string utf16_to_utf8(std::u16string_view text);

// Simple (one-to-one) lower-case folding of one code point: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic; other code points are returned unchanged.
char32_t fold_code_point(char32_t c);

// The text with every code point folded; invalid UTF-8 bytes are kept as they are,
// so two texts compare equal only when they differ in letter case alone.
std::string fold_case(std::string_view text);

} // namespace dln::platform
