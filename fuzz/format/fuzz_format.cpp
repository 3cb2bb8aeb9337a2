// Format with a fuzzed pattern and fuzzed arguments, and FormatFloat with a
// fuzzed picture. Input: the pattern up to the first NUL, then arguments, each
// a kind byte and its value (8 bytes for numbers, a text up to the next NUL).
// Any outcome but text or FormatError is a failure.

#include "format/format.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    dln::fuzz::Input input(data, size);
    std::string pattern(input.text_until('\0'));
    std::vector<dln::FormatArg> args;
    while (!input.empty() && args.size() < 16) {
        switch (input.byte() % 5) {
        case 0:
            args.emplace_back(static_cast<int>(input.integer()));
            break;
        case 1:
            args.emplace_back(static_cast<std::int64_t>(input.integer()));
            break;
        case 2:
            args.emplace_back(input.real());
            break;
        case 3:
            args.emplace_back(std::string(input.text_until('\0')));
            break;
        default:
            args.push_back(dln::FormatArg::character(static_cast<char>(input.byte())));
            break;
        }
    }
    std::size_t longest_text = 0;
    for (const dln::FormatArg& a : args) {
        longest_text = std::max(longest_text, a.text.size());
    }
    try {
        std::string text = dln::Format(pattern, args);
        // A placeholder writes at most the widest width, a whole text or a
        // number of a few hundred digits, so one pattern's output is bounded.
        const std::size_t per_placeholder = 1000000 + longest_text + 400;
        dln::fuzz::require(text.size() <= pattern.size() * per_placeholder,
                           "Format output is bounded by its pattern");
    } catch (const dln::FormatError&) {
    }
    double value =
        args.empty() || args[0].kind != dln::FormatArg::Kind::Float ? 1234.5678 : args[0].real;
    dln::FormatFloat(pattern, value);
    return 0;
}
