#pragma once
// printf-style formatting in the dialect of the language files, the settings'
// name patterns and the script engine's Format:
//   %[index:][-][width][.precision]type   with type d u x s f e g n m p and %%.
// An argument of the wrong kind for its placeholder, too few arguments or an
// index past the end raise FormatError.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace dln {

class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct FormatArg {
    enum class Kind { Integer, Int64, Float, String, Char };
    Kind kind;
    std::int64_t integer = 0; // Integer (32-bit value) and Int64
    double real = 0;
    std::string text; // String; Char holds its one byte

    FormatArg(int value) : kind(Kind::Integer), integer(value) {}
    FormatArg(std::int64_t value) : kind(Kind::Int64), integer(value) {}
    FormatArg(double value) : kind(Kind::Float), real(value) {}
    FormatArg(std::string value) : kind(Kind::String), text(std::move(value)) {}
    FormatArg(std::string_view value) : kind(Kind::String), text(value) {}
    FormatArg(const char* value) : kind(Kind::String), text(value) {}
    static FormatArg character(char c) {
        FormatArg a{std::string(1, c)};
        a.kind = Kind::Char;
        return a;
    }
};

std::string Format(std::string_view pattern, const std::vector<FormatArg>& args);

} // namespace dln
