/*
 * Checks minisign signatures with libsodium. ParsePublicKey takes the first non-comment base64
 * line of a key and splits it into the key id and the Ed25519 key. VerifyFileSignature splits a
 * signature file into its four lines and matches the key id. It then verifies the signature over
 * either the whole file or its BLAKE2b-512 hash, and finally verifies the global signature over
 * that signature plus the trusted comment. Each failure throws SignatureError with its reason, and
 * both entry points initialise libsodium first.
 */
#include "updater/minisign.h"

#include "platform/files.h"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

namespace dln::updater {

namespace {

constexpr std::size_t kKeyIdSize = 8;
constexpr std::size_t kSignatureSize = crypto_sign_BYTES;
// sizeof a string literal counts its terminating zero, so the -1 leaves the prefix's character
// count.
constexpr std::size_t kUntrustedPrefixLength = sizeof "untrusted comment:" - 1;
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void InitSodium() {
    if (::sodium_init() < 0) {
        throw SignatureError("The signature library cannot be initialised.");
    }
}

std::vector<std::uint8_t> DecodeBase64(std::string_view text, const char* what) {
    // Base64 decodes to fewer bytes than its text has characters, so a buffer as long as the text
    // is big enough.
    std::vector<std::uint8_t> out(text.size());
    std::size_t length = 0;
    const char* end = nullptr;
    // Empty text, a bad character or any input left unconsumed (end short of the text's end) all
    // count as invalid; with no ignore set, not even blanks are skipped.
    if (text.empty() ||
        ::sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length,
                            &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size()) {
        throw SignatureError(std::string("The ") + what + " is not valid base64.");
    }
    out.resize(length);
    return out;
}

// Lines without their line ends.
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Dropping a trailing CR makes CRLF files split exactly like LF ones.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.push_back(line);
        // A last line without a newline is kept; a trailing newline adds no empty line, because
        // the loop stops once text is empty.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string ReadWhole(const std::filesystem::path& file) {
    std::optional<std::string> content = platform::read_file(file);
    if (!content) {
        throw SignatureError("The signed file " + file.string() + " cannot be read.");
    }
    return std::move(*content);
}

// BLAKE2b-512 of the file, read in pieces.
std::array<std::uint8_t, 64> HashFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw SignatureError("The signed file " + file.string() + " cannot be read.");
    }
    crypto_generichash_state state;
    ::crypto_generichash_init(&state, nullptr, 0, 64);
    std::vector<char> buffer(1 << 16);
    // At end of file the last read sets failbit, but gcount still holds the bytes it got, so they
    // are hashed before the loop ends; only bad() afterwards marks a real read error.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::streamsize got = in.gcount();
        if (got > 0) {
            ::crypto_generichash_update(&state,
                                        reinterpret_cast<const unsigned char*>(buffer.data()),
                                        static_cast<unsigned long long>(got));
        }
    }
    if (in.bad()) {
        throw SignatureError("The signed file " + file.string() + " cannot be read.");
    }
    std::array<std::uint8_t, 64> hash{};
    ::crypto_generichash_final(&state, hash.data(), hash.size());
    return hash;
}

bool Verify(const std::uint8_t* signature, const void* message, std::size_t length,
            const MinisignPublicKey& key) {
    return ::crypto_sign_verify_detached(signature, static_cast<const unsigned char*>(message),
                                         length, key.key.data()) == 0;
}

} // namespace

MinisignPublicKey ParsePublicKey(std::string_view text) {
    InitSodium();
    std::string_view line;
    // Skips blank lines and "untrusted comment:" lines; if nothing else is left, line stays empty
    // and DecodeBase64 rejects it.
    for (std::string_view candidate : Lines(text)) {
        candidate = TrimBlanks(candidate);
        if (!candidate.empty() && candidate.rfind("untrusted comment:", 0) != 0) {
            line = candidate;
            break;
        }
    }
    std::vector<std::uint8_t> bytes = DecodeBase64(line, "update public key");
    // A key decodes to 2 + 8 + 32 = 42 bytes beginning with "Ed".
    if (bytes.size() != 2 + kKeyIdSize + crypto_sign_PUBLICKEYBYTES || bytes[0] != 'E' ||
        bytes[1] != 'd') {
        throw SignatureError("The update public key is not a minisign public key.");
    }
    MinisignPublicKey key;
    std::memcpy(key.key_id.data(), bytes.data() + 2, kKeyIdSize);
    std::memcpy(key.key.data(), bytes.data() + 2 + kKeyIdSize, key.key.size());
    return key;
}

void VerifyFileSignature(const std::filesystem::path& file, std::string_view signature_text,
                         const MinisignPublicKey& key) {
    InitSodium();
    std::vector<std::string_view> lines = Lines(signature_text);
    // The lines are, in order, untrusted comment, signature, trusted comment and global signature;
    // lines after the fourth are ignored.
    if (lines.size() < 4 || lines[0].substr(0, kUntrustedPrefixLength) != "untrusted comment:" ||
        lines[2].substr(0, kTrustedPrefix.size()) != kTrustedPrefix) {
        throw SignatureError("The signature file is not in minisign's format.");
    }
    std::vector<std::uint8_t> signature = DecodeBase64(TrimBlanks(lines[1]), "signature");
    // 2 + 8 + 64 = 74 bytes; "Ed" means the file itself was signed, "ED" its hash.
    if (signature.size() != 2 + kKeyIdSize + kSignatureSize || signature[0] != 'E' ||
        (signature[1] != 'd' && signature[1] != 'D')) {
        throw SignatureError("The signature is not an Ed25519 minisign signature.");
    }
    const bool prehashed = signature[1] == 'D';
    // Comparing the key id first gives a clearer reason than a failed verification when another
    // key signed the file.
    if (std::memcmp(signature.data() + 2, key.key_id.data(), kKeyIdSize) != 0) {
        throw SignatureError("The file was signed with another key.");
    }
    const std::uint8_t* sig = signature.data() + 2 + kKeyIdSize;
    bool good;
    if (prehashed) {
        std::array<std::uint8_t, 64> hash = HashFile(file);
        good = Verify(sig, hash.data(), hash.size(), key);
    } else {
        // Legacy signatures need the whole file in memory, while prehashed ones stream it through
        // HashFile.
        std::string content = ReadWhole(file);
        good = Verify(sig, content.data(), content.size(), key);
    }
    if (!good) {
        throw SignatureError("The signature does not match the file.");
    }
    // The trusted comment is used untrimmed after "trusted comment: ", exactly as it was signed.
    std::string_view trusted = lines[2].substr(kTrustedPrefix.size());
    std::vector<std::uint8_t> global = DecodeBase64(TrimBlanks(lines[3]), "global signature");
    if (global.size() != kSignatureSize) {
        throw SignatureError("The global signature has the wrong size.");
    }
    // The global signature covers the 64 signature bytes followed by the trusted comment, so a
    // changed comment or a swapped signature line fails here.
    std::vector<std::uint8_t> signed_comment(sig, sig + kSignatureSize);
    signed_comment.insert(signed_comment.end(), trusted.begin(), trusted.end());
    if (!Verify(global.data(), signed_comment.data(), signed_comment.size(), key)) {
        throw SignatureError("The trusted comment of the signature was changed.");
    }
}

} // namespace dln::updater
