/*
 * Parameterised tests pin the behaviour of Format, which fills a printf-like pattern from a vector
 * of FormatArg values. They also pin FormatFloat, which renders a double through a picture
 * pattern. Each FormatCases row gives a pattern, arguments and exact expected text, and each
 * FormatErrors row must throw FormatError. Further tests check that the error message quotes the
 * pattern, that widths and precisions taken from arguments with * share the bound of written ones,
 * and that pictures handle digits, grouping, literals, sections and exponents.
 */
#include "format/format.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace dln {
namespace {

// One row: the pattern, its arguments, and the exact text Format must return.
struct FormatCase {
    const char* pattern;
    std::vector<FormatArg> args;
    const char* expected;
};

class FormatCases : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatCases, ProducesText) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(Format(c.pattern, c.args), c.expected) << "pattern " << c.pattern;
}

// Rows are named "case" plus their index because patterns hold characters that test names cannot.
// Worked values: %x of -255 prints 32-bit two's complement in capitals, FFFFFF01; %u of -1 gives
// 4294967295; bare %f keeps two decimals; 2.675 rounds to 2.68; %08d pads with spaces, %.5d with
// zeros; a negative * width left-aligns. In "%1:s %0:s %s" the plain %s takes index 1, the one
// after the last indexed argument. Surplus arguments are ignored.
INSTANTIATE_TEST_SUITE_P(
    Placeholders, FormatCases,
    ::testing::Values(
        FormatCase{"plain text", {}, "plain text"}, FormatCase{"%s and %s", {"a", "b"}, "a and b"},
        FormatCase{"%d", {42}, "42"}, FormatCase{"%d", {-7}, "-7"},
        FormatCase{"%d", {std::int64_t{1} << 40}, "1099511627776"}, FormatCase{"%x", {255}, "FF"},
        FormatCase{"%x", {-255}, "FFFFFF01"}, FormatCase{"%u", {-1}, "4294967295"},
        FormatCase{"%f", {1.5}, "1.50"}, FormatCase{"%.2f", {2.675}, "2.68"},
        FormatCase{"%.2f", {-2.675}, "-2.68"}, FormatCase{"%.0f", {0.5}, "1"},
        FormatCase{"%.3f", {0.0005}, "0.001"}, FormatCase{"%.1f", {99.96}, "100.0"},
        FormatCase{"%f", {-0.001}, "0.00"}, FormatCase{"%5d|", {42}, "   42|"},
        FormatCase{"%-5s|", {"ab"}, "ab   |"}, FormatCase{"%08d", {42}, "      42"},
        FormatCase{"%.5d", {42}, "00042"}, FormatCase{"%.3s", {"abcdef"}, "abc"},
        FormatCase{"100%%", {}, "100%"}, FormatCase{"%1:s %0:s %s", {"a", "b"}, "b a b"},
        FormatCase{"%s", {FormatArg::character('z')}, "z"}, FormatCase{"%*d", {4, 7}, "   7"},
        FormatCase{"%*d|", {-3, 7}, "7  |"}, FormatCase{"%.*d", {3, 7}, "007"},
        FormatCase{"%*.*f", {6, 1, 2.25}, "   2.3"}, FormatCase{"%s", {"x", "extra is fine"}, "x"},
        FormatCase{"%e", {1234.5}, "1.23450000000000E+003"},
        FormatCase{"%n", {1234567.891}, "1,234,567.89"}, FormatCase{"%g", {0.5}, "0.5"},
        FormatCase{"%d%%%s", {3, "x"}, "3%x"},
        FormatCase{"Моды: %s", {"грузовик"}, "Моды: грузовик"}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

// A row that must throw: a type mismatch, too few arguments, an index out of range, a bad or
// unfinished specifier, or a non-integer or missing * value.
struct ErrorCase {
    const char* pattern;
    std::vector<FormatArg> args;
};

class FormatErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(FormatErrors, RaisesFormatError) {
    const ErrorCase& c = GetParam();
    EXPECT_THROW(Format(c.pattern, c.args), FormatError) << "pattern " << c.pattern;
}

// Integers are not converted for %s or %f, nor strings for %d or %x. "%" and "%5" end without a
// type letter, and "%*d" with one argument has nothing left for the value.
INSTANTIATE_TEST_SUITE_P(Mismatches, FormatErrors,
                         ::testing::Values(ErrorCase{"%s", {42}}, ErrorCase{"%d", {"42"}},
                                           ErrorCase{"%d", {1.5}}, ErrorCase{"%f", {3}},
                                           ErrorCase{"%s %s", {"only one"}},
                                           ErrorCase{"%2:s", {"a", "b"}}, ErrorCase{"%", {}},
                                           ErrorCase{"%q", {1}}, ErrorCase{"%5", {1}},
                                           ErrorCase{"%x", {"ff"}}, ErrorCase{"%*d", {"4", 1}},
                                           ErrorCase{"%*d", {1}}),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

TEST(Format, ErrorNamesThePattern) {
    try {
        // A string given for %d forces the error whose message is checked.
        Format("Mod %d", {"text"});
        FAIL() << "no error";
    } catch (const FormatError& e) {
        // The message must quote the pattern so a faulty translation line can be found.
        EXPECT_NE(std::string(e.what()).find("Mod %d"), std::string::npos);
    }
}

// A width or precision from the arguments has the bound of a written one:
// past it (either sign, any integer size) the pattern is refused as invalid.
TEST(Format, StarWidthAndPrecisionAreBoundLikeWrittenOnes) {
    // The lambda is called at once and captures the message for a written width one past the
    // bound, 1000001, as the reference for the star cases.
    const std::string written_error = [] {
        try {
            Format("%1000001d", {1});
        } catch (const FormatError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    }();
    // The exact wording is the "Invalid format specifier : " prefix followed by the pattern in
    // double quotes.
    EXPECT_EQ(written_error, "Invalid format specifier : \"%1000001d\"");
    // Refused star values: 2000000000, the 32-bit minimum, one past the bound either way, 2^32
    // (which a truncation to 32 bits would turn into 0), and precisions past the bound or at the
    // minimum.
    struct Case {
        const char* pattern;
        std::vector<FormatArg> args;
    } refused[] = {
        {"%*d", {2000000000, 1}},
        {"%*d", {-2147483647 - 1, 1}},
        {"%*d", {1000001, 1}},
        {"%*d", {-1000001, 1}},
        {"%*d", {std::int64_t{1} << 32, 1}},
        {"%.*d", {1000001, 1}},
        {"%.*s", {-2147483647 - 1, "x"}},
    };
    for (const Case& c : refused) {
        try {
            Format(c.pattern, c.args);
            // Reached only when nothing was thrown; the star value is printed to name the case.
            ADD_FAILURE() << c.pattern << " " << c.args[0].integer;
        } catch (const FormatError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Invalid format specifier : \"" + std::string(c.pattern) + "\"");
        }
    }
    // The bound itself is allowed, as a written one is.
    EXPECT_EQ(Format("%*d", {1000000, 1}).size(), 1000000u);
    // A negative width only left-aligns, so -1000000 yields the same 1000000 characters.
    EXPECT_EQ(Format("%*d", {-1000000, 1}).size(), 1000000u);
}

// In a picture, 0 forces a digit and # prints one only when needed. A comma before the point turns
// on thousands grouping, so "0,000" with 5 gives "0,005". Quoted text is literal, and ; separates
// positive, negative and zero sections; the zero section is chosen after rounding, as 0.2 with "0"
// shows. "E+" always signs the exponent, while "e-" and "E-" sign only negative ones. An empty
// picture falls back to plain output.
TEST(FormatFloat, PicturesPlaceDigitsSignsAndSections) {
    struct Case {
        const char* pattern;
        double value;
        const char* expected;
    } cases[] = {
        {"0.00", 1234.567, "1234.57"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0", 999, "999"},
        {"0,000", 5, "0,005"},
        {"#,##0", 1e20, "100,000,000,000,000,000,000"},
        {"000", 7, "007"},
        {"00.00", 1.5, "01.50"},
        {"#.##", 0.5, ".5"},
        {"#", 0, ""},
        {"0.##", 1, "1"},
        {"#0.0#", 3, "3.0"},
        {"0.##", 1.005, "1.01"}, // 15 significant digits, halves away from zero
        {"0.00", 2.675, "2.68"},
        {"0.0", 0.05, "0.1"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0.0", -0.04, "0.0"}, // rounds to zero: no sign
        {"$0.00", -5, "-$5.00"},
        {"\"$\"#,##0.00", 1234.5, "$1,234.50"},
        {"'a;b'0", 5, "a;b5"},
        {"0%", 50, "50%"},
        {"000-0000", 5551234, "555-1234"},
        {"0;(0)", -5, "(5)"},
        {"0;(0)", 5, "5"},
        {"0;(0);'zero'", 0.2, "zero"},
        {"0;;'zero'", -3, "-3"}, // an empty negative section: the first one with a sign
        {"0.00E+00", 12345, "1.23E+04"},
        {"0.00e-00", 12345, "1.23e04"},
        {"0.0E-0", 0.00012, "1.2E-4"},
        {"00.0E+0", 12345, "12.3E+3"},
        {"0.###E+0", 0, "0E+0"},
        {"0.0E+0", 9.96, "1.0E+1"}, // the rounding carry moves the exponent
        {"", 1.5, "1.5"},
    };
    // The value is printed with the pattern so a failing row can be told apart.
    for (const auto& c : cases) {
        EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected)
            << "pattern " << c.pattern << " value " << c.value;
    }
}

} // namespace
} // namespace dln
