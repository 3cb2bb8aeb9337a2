// The authenticity check of downloaded archives: minisign signatures made by
// the real minisign, checked by our reader.

#include "updater/minisign.h"
#include "updater/signing.h"

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <functional>

namespace dln::test {
namespace {

using updater::MinisignPublicKey;
using updater::ParsePublicKey;
using updater::SignatureError;
using updater::VerifyFileSignature;

// Each test gets a fresh key pair that the minisign program makes in its own temporary folder, the
// public key parsed from it, and an archive to sign.
class SignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        MakeKeyPair(dir.path());
        // ParsePublicKey is given only the base64 line of k.pub here; PublicKeys below also feeds
        // it the whole file.
        key = ParsePublicKey(PublicKeyLine(dir.path() + "/k.pub"));
        file = dir.path() + "/patch.7z";
        // 200000 'p' bytes and a short tail; tampered.7z below is this content plus one more byte.
        WriteFile(file, std::string(200000, 'p') + "archive bytes");
    }
    std::string Path(const char* name) const { return dir.path() + "/" + name; }

    TempDir dir;
    MinisignPublicKey key;
    std::string file;
};

// Replaces the first occurrence of from with to.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    // A pattern that is not found is reported as a test failure naming it, and the text comes back
    // unchanged.
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Every "\n" becomes "\r\n", so "a\nb" turns into "a\r\nb"; a text that already holds "\r\n" would
// get "\r\r\n".
std::string WithCrlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

// The n-th line (0-based) of a text.
std::string LineOf(const std::string& text, int n) {
    // Each step moves start past the next newline. For n = 1 on "a\nb\nc", start becomes 2 and the
    // result is "b"; the last line, with no newline after it, runs to the end because find gives
    // npos and substr clamps.
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) {
        start = text.find('\n', start) + 1;
    }
    return text.substr(start, text.find('\n', start) - start);
}

TEST_F(SignatureTest, TableOfCases) {
    // The default form goes to patch.7z.minisig; the call with true writes the legacy form to its
    // own file, so both signatures of the same archive exist at once.
    Sign(file, dir.path() + "/k.key");
    const std::string prehashed = ReadFile(file + ".minisig");
    Sign(file, dir.path() + "/k.key", true, Path("legacy.minisig"));
    const std::string legacy = ReadFile(Path("legacy.minisig"));
    // A second key pair signs the same archive; its signature carries another key id than key.
    TempDir other;
    MakeKeyPair(other.path());
    Sign(file, other.path() + "/k.key", false, Path("other.minisig"));
    const std::string other_key = ReadFile(Path("other.minisig"));
    WriteFile(Path("tampered.7z"), ReadFile(file) + "x");

    struct Case {
        const char* what;
        std::string signature;
        std::string signed_file;
        bool good;
    };
    // Index 1 of a .minisig text is its base64 signature line, the one the cases below alter.
    const std::string sig_line = LineOf(prehashed, 1);
    std::string flipped = sig_line;
    // One character at offset 20 is swapped for another base64 letter, so the bytes change while
    // the line stays decodable; choosing 'B' when it was 'A' makes sure the line really differs.
    flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
    // Each case pairs a signature text with the file it must vouch for. The cut-short case keeps
    // only what comes before the trusted comment, and the malformed case ends the line in
    // characters outside base64.
    const std::vector<Case> cases = {
        {"good, prehashed", prehashed, file, true},
        {"good, legacy", legacy, file, true},
        {"CRLF line ends", WithCrlf(prehashed), file, true},
        {"wrong key id", other_key, file, false},
        {"tampered file", prehashed, Path("tampered.7z"), false},
        {"tampered file, legacy", legacy, Path("tampered.7z"), false},
        {"tampered trusted comment",
         Replace(prehashed, "\ntrusted comment: ", "\ntrusted comment: x"), file, false},
        {"changed signature bytes", Replace(prehashed, sig_line, flipped), file, false},
        {"malformed base64", Replace(prehashed, sig_line, sig_line.substr(0, 30) + "!!"), file,
         false},
        {"signature cut short", prehashed.substr(0, prehashed.find("trusted comment")), file,
         false},
        {"empty signature file", "", file, false},
        {"missing file", prehashed, Path("absent.7z"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.good) {
            EXPECT_NO_THROW(VerifyFileSignature(c.signed_file, c.signature, key));
        } else {
            // Every bad case, the missing file and the empty signature included, must end in
            // SignatureError rather than another exception.
            EXPECT_THROW(VerifyFileSignature(c.signed_file, c.signature, key), SignatureError);
        }
    }
}

// The whole .pub file, comment line included, and the bare line with spaces and a newline around
// it must both give the key the fixture parsed.
TEST_F(SignatureTest, PublicKeys) {
    const std::string pub = ReadFile(dir.path() + "/k.pub");
    const std::string line = PublicKeyLine(dir.path() + "/k.pub");
    EXPECT_EQ(ParsePublicKey(pub).key, key.key);
    EXPECT_EQ(ParsePublicKey(" " + line + " \n").key_id, key.key_id);
    for (const std::string& bad : {std::string(), std::string("RWQ"), line.substr(0, 20),
                                   "RU" + line.substr(2), std::string("not base64 at all!")}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParsePublicKey(bad), SignatureError);
    }
}

} // namespace
} // namespace dln::test
