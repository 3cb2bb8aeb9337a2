#pragma once
// The minisign public key (base64 line) this build of the updater trusts; a
// build setting (DLN_UPDATE_PUBLIC_KEY). Empty when the build carries none.

#include <string>

namespace dln::updater {

std::string TrustedUpdateKey();

} // namespace dln::updater
