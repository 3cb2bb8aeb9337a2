/*
 * Runs the minisign program as a child process to make key pairs and signatures, and reads the key
 * line back out of its public key files. Both the key pair and the signature helpers assert a zero
 * exit status and print the program's standard error on failure. Because ASSERT_EQ only returns
 * from the helper itself, the calling test keeps running after such a failure.
 */
#include "updater/signing.h"

#include "testkit/testkit.h"

#include <gtest/gtest.h>

#include <sstream>

namespace dln::test {

namespace {
const char* const kMinisign = "/usr/bin/minisign";
}

bool HaveTestKey() {
    return std::string(DLN_TEST_UPDATE_KEY_DIR) != "";
}

std::string TestSecretKey() {
    return std::string(DLN_TEST_UPDATE_KEY_DIR) + "/update.key";
}

std::string TestPublicKeyLine() {
    return PublicKeyLine(std::string(DLN_TEST_UPDATE_KEY_DIR) + "/update.pub");
}

void MakeKeyPair(const std::string& folder) {
    RunResult r =
        RunProgram(kMinisign, {"-G", "-f", "-W", "-p", folder + "/k.pub", "-s", folder + "/k.key"});
    ASSERT_EQ(r.status, 0) << r.err;
}

std::string PublicKeyLine(const std::string& pub_file) {
    std::istringstream in(ReadFile(pub_file));
    std::string line;
    // The first getline skips the comment line and the second reads the key line; a file with only
    // one line gives an empty string, since getline clears line before it reads.
    std::getline(in, line);
    std::getline(in, line);
    return line;
}

void Sign(const std::string& file, const std::string& secret_key, bool legacy,
          const std::string& signature) {
    // -S signs, -m names the file and -x the signature output; an empty signature falls back to
    // file + ".minisig".
    std::vector<std::string> args = {"-S",
                                     "-s",
                                     secret_key,
                                     "-m",
                                     file,
                                     "-x",
                                     signature.empty() ? file + ".minisig" : signature};
    if (legacy) {
        // -l selects the legacy form.
        args.push_back("-l");
    }
    RunResult r = RunProgram(kMinisign, args);
    ASSERT_EQ(r.status, 0) << r.err;
}

} // namespace dln::test
