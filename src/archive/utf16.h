#pragma once
// UTF-8 <-> UTF-16 for the library's strings: each wchar_t carries one UTF-16
// unit (surrogate pairs beyond U+FFFF), whatever the platform's wchar_t is.

#include <optional>
#include <string>
#include <string_view>

namespace dln::archive {

// nullopt when the input is not well-formed UTF-8 (or holds a NUL).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
// nullopt when the input holds an unpaired surrogate (or a NUL).
std::optional<std::string> Utf16ToUtf8(std::u16string_view text);

} // namespace dln::archive
