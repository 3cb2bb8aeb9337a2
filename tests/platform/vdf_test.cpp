/*
 * Checks the text-format key/value parser. Nested quoted or bare keys become a tree of VdfNode
 * children, each holding either a value or a block, and lookups go through find. Errors come as
 * VdfError prefixed with the source name and line, both for parse_vdf on text and for
 * read_vdf_file on disk. Limits on nesting depth and size are checked too.
 */
#include "platform/test_support.h"
#include "platform/vdf.h"

#include <gtest/gtest.h>

namespace dln::platform {
namespace {

using testing::TempDir;

TEST(Vdf, ReadsWhatSteamWrites) {
    // The text has three bytes ahead of the first quote and ends its lines with CR LF; a root with
    // a single child shows the parser passes over both.
    const VdfNode root =
        parse_vdf("\xEF\xBB\xBF\"libraryfolders\"\r\n{\r\n"
                  "\t\"0\"\r\n\t{\r\n\t\t\"path\"\t\t\"/home/u/.local/share/Steam\"\r\n"
                  "\t\t\"apps\"\r\n\t\t{\r\n\t\t\t\"228980\"\t\t\"1\"\r\n\t\t}\r\n"
                  "\t}\r\n}\r\n",
                  "libraryfolders.vdf");
    ASSERT_EQ(root.children.size(), 1u);
    // The key is written in lower case in the text, so find matches names regardless of case.
    const VdfNode* folders = root.find("LibraryFolders");
    ASSERT_NE(folders, nullptr);
    EXPECT_TRUE(folders->block);
    const VdfNode* first = folders->find("0");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->find("path")->value, "/home/u/.local/share/Steam");
    EXPECT_EQ(first->find("apps")->find("228980")->value, "1");
    // find answers nullptr for an absent key rather than throwing.
    EXPECT_EQ(first->find("missing"), nullptr);
}

TEST(Vdf, BareWordsEscapesCommentsAndConditions) {
    const VdfNode root =
        parse_vdf("// a comment\nroot{key value\n\"q\" \"a \\\"b\\\" c\\\\d\\n\\t\\x\"\n"
                  "\"cond\" \"1\" [$WIN32]\n\"empty\" \"\" \"k\"{}}",
                  "x.vdf");
    const VdfNode* r = root.find("root");
    ASSERT_NE(r, nullptr);
    // Five children, not six: the bracketed condition after "cond" is dropped without becoming a
    // node, and the comment line yields nothing.
    ASSERT_EQ(r->children.size(), 5u);
    EXPECT_EQ(r->find("key")->value, "value");
    // Known escapes turn into their characters, while the unknown \x stays as a backslash followed
    // by x.
    EXPECT_EQ(r->find("q")->value, "a \"b\" c\\d\n\t\\x");
    EXPECT_EQ(r->find("cond")->value, "1");
    EXPECT_EQ(r->find("empty")->value, "");
    EXPECT_TRUE(r->find("k")->block);
    EXPECT_TRUE(r->find("k")->children.empty());
    // Empty text is no error: the root simply has no children.
    EXPECT_TRUE(parse_vdf("", "e.vdf").children.empty());
}

TEST(Vdf, ErrorsNameTheSourceAndLine) {
    struct Case {
        std::string text;
        std::string error;
    } cases[] = {
        {"\"a\"\n{\n\"b\" \"c", "f.vdf:3: text ends inside a quoted string"},
        {"\"a\"\n{\n\"b\" \"c\"\n", "f.vdf:4: text ends inside a block (a '}' is missing)"},
        {"\"a\" \"b\"\n}", "f.vdf:2: '}' without a block to close"},
        {"{ }", "f.vdf:1: a block must follow a key"},
        {"\"a\" { \"b\" }", "f.vdf:1: the key \"b\" has no value"},
        {"\"a\"", "f.vdf:1: the key \"a\" has no value"},
        {"\"a\" \"b\" [$X", "f.vdf:1: '[' without ']'"},
        {std::string(200, '{'), "f.vdf:1: a block must follow a key"},
    };
    // Every case must throw; if one returns, the text that parsed is reported as a failure.
    for (const Case& c : cases) {
        try {
            parse_vdf(c.text, "f.vdf");
            ADD_FAILURE() << c.text;
        } catch (const VdfError& error) {
            EXPECT_EQ(std::string(error.what()), c.error) << c.text;
        }
    }
    std::string deep;
    // One block past kVdfMaxDepth throws, while two below it, with matching closing braces,
    // parses.
    for (int i = 0; i < kVdfMaxDepth + 1; ++i) {
        deep += "k {";
    }
    EXPECT_THROW(parse_vdf(deep, "deep.vdf"), VdfError);
    std::string fine;
    for (int i = 0; i < kVdfMaxDepth - 1; ++i) {
        fine += "k {";
    }
    EXPECT_NO_THROW(parse_vdf(fine + std::string(kVdfMaxDepth - 1, '}'), "fine.vdf"));
    // Even blank text over kVdfMaxBytes is refused, so the size is checked apart from the content.
    EXPECT_THROW(parse_vdf(std::string(kVdfMaxBytes + 1, ' '), "big.vdf"), VdfError);
}

TEST(Vdf, FilesTooBigOrMissingAreNamed) {
    TempDir dir;
    try {
        read_vdf_file(dir.path() / "none.vdf");
        ADD_FAILURE();
    } catch (const VdfError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot read " + dir.str() + "none.vdf");
    }
    std::filesystem::path big = dir.write("big.vdf", "");
    // resize_file grows the empty file to one byte over the limit without writing any text.
    std::filesystem::resize_file(big, kVdfMaxBytes + 1);
    EXPECT_THROW(read_vdf_file(big), VdfError);
    std::filesystem::path broken = dir.write("broken.vdf", "\"a\" {");
    try {
        read_vdf_file(broken);
        ADD_FAILURE();
    } catch (const VdfError& error) {
        // rfind at position 0 tests that the message starts with the file's full path followed by
        // ":1: ".
        EXPECT_EQ(std::string(error.what()).rfind(broken.string() + ":1: ", 0), 0u) << error.what();
    }
    EXPECT_EQ(read_vdf_file(dir.write("ok.vdf", "a b")).find("a")->value, "b");
}

} // namespace
} // namespace dln::platform
