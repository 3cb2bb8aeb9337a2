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

// A number by a picture in the dialect's FormatFloat:
//   0 digit or zero, # digit or nothing, . decimal point (the first one), ,
//   thousands separators wanted (anywhere in the integer part), E+ E- e+ e-
//   scientific notation (the zeros after it: exponent digits, at most 4),
//   'text' and "text" literal, ; sections for positive;negative;zero values.
// Any other character is copied. Digits come from the value's 15 significant
// digits, rounded half away from zero, like Format's %f. An empty pattern gives
// the general form (%g).
std::string FormatFloat(std::string_view pattern, double value);

} // namespace dln
