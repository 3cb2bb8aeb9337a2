/*
 * Checks TryStrToInt's 32-bit parsing: leading blanks are allowed but trailing ones are not, and a
 * sign and hex prefixes "$", "0x" or "x" are accepted. An empty text, a fraction, a bare prefix or
 * a value out of range gives nullopt. Trim drops blanks and control characters, NULs included, at
 * both ends.
 */
#include "common/text.h"

#include <gtest/gtest.h>

namespace dln {
namespace {

TEST(TryStrToInt, ReadsIntegersTheWayScriptsDo) {
    struct Case {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {{"120", 120},
                 {"  12", 12},
                 {"12 ", std::nullopt},
                 {"-5", -5},
                 {"+5", 5},
                 {"$FF", 255},
                 {"0x10", 16},
                 {"x10", 16},
                 {"-$10", -16},
                 {"$FFFFFFFF", -1},
                 {"2147483647", 2147483647},
                 {"2147483648", std::nullopt},
                 {"-2147483648", INT32_MIN},
                 {"", std::nullopt},
                 {"1.5", std::nullopt},
                 {"abc", std::nullopt},
                 {"$", std::nullopt},
                 {"$100000000", std::nullopt}};
    for (const Case& c : cases) {
        EXPECT_EQ(TryStrToInt(c.text), c.value) << "text '" << c.text << "'";
    }
}

TEST(Trim, RemovesBlanksAndControlsAtBothEnds) {
    EXPECT_EQ(Trim("  a b \t\r"), "a b");
    EXPECT_EQ(Trim(""), "");
    EXPECT_EQ(Trim(std::string_view("\0x\0", 3)), "x");
}

} // namespace
} // namespace dln
