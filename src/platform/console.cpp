#include "platform/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace dln::platform {

void set_console_title(std::string_view title) {
    if (::isatty(STDOUT_FILENO) != 1) {
        return;
    }
    // Control characters would end the sequence early or start another one.
    std::string sequence = "\033]0;";
    for (char c : title) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            sequence += c;
        }
    }
    sequence += '\007';
    // Written directly so it cannot interleave with text still buffered in stdio.
    std::fflush(stdout);
    const char* p = sequence.data();
    std::size_t left = sequence.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace dln::platform
