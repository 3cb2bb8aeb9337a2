#pragma once
// minisign signatures, checked with libsodium: the authenticity check of
// everything the updater downloads before it is unpacked.
//
// A public key is the base64 line of a minisign ".pub" file: "Ed", an 8-byte
// key id, a 32-byte Ed25519 key. A signature file ("NAME.minisig") holds an
// untrusted comment, the base64 of "Ed" (the file itself signed, legacy) or
// "ED" (its BLAKE2b-512 hash signed, minisign's default), the key id and the
// signature, then a trusted comment and the base64 of the global signature
// over the signature and the trusted comment.

#include <array>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dln::updater {

class SignatureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct MinisignPublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// The base64 line of a public key (a whole ".pub" file is accepted too: its
// comment line is skipped). Throws SignatureError.
MinisignPublicKey ParsePublicKey(std::string_view text);

// Throws SignatureError saying why unless signature_text is a good signature
// of the file's contents made with key, trusted comment included.
void VerifyFileSignature(const std::filesystem::path& file, std::string_view signature_text,
                         const MinisignPublicKey& key);

} // namespace dln::updater
