#pragma once
// The console utilities' fixed texts are written line by line to standard output.

#include <cstdio>
#include <initializer_list>

namespace dln::console {

inline void WriteLines(std::initializer_list<const char*> lines) {
    for (const char* line : lines) {
        std::fputs(line, stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

} // namespace dln::console
