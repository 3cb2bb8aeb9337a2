#pragma once
#include <string_view>

namespace dln::platform {
// Sets the terminal title (escape sequence), only when stdout is a terminal.
void set_console_title(std::string_view title);
} // namespace dln::platform
