#pragma once
// Signing with Debian's minisign at test time, the way a publisher signs.

#include <string>

namespace dln::test {

// False when the build trusts a publisher's key (DLN_UPDATE_PUBLIC_KEY): the
// tests cannot sign for it.
bool HaveTestKey();
// The key pair the test build of the updater trusts (made at configure time).
std::string TestSecretKey();
std::string TestPublicKeyLine();

// Makes a key pair without a password in folder: folder/k.key, folder/k.pub.
void MakeKeyPair(const std::string& folder);
// The base64 line of a public key file.
std::string PublicKeyLine(const std::string& pub_file);
// Signs file into signature (default: file + ".minisig"); legacy = the old
// form that signs the file itself instead of its hash.
void Sign(const std::string& file, const std::string& secret_key, bool legacy = false,
          const std::string& signature = {});

} // namespace dln::test
