#pragma once
// Mod packages for the installer tests, built by kit_pack at test time, and
// the operation requests that hand them to the installer.

#include "testkit/testkit.h"

#include <map>
#include <string>

namespace dln::test {

struct PackageSpec {
    std::string id = "TestMod";
    std::string name = "Test Mod";
    std::string author = "Tester";
    std::string version = "2.5";
    std::string comments = "A mod for the tests.";
    bool uninstallable = true;
    int min_build = -1;
    int max_build = -1;
    std::string raw_id;     // when set: a config record with this ModID, packed as it is
    bool unchecked = false; // packed without kit_pack's script check (broken scripts)
    std::string script;     // system/<id>.is
    std::map<std::string, std::string> system;  // further files under system/
    std::map<std::string, std::string> payload; // files/<path> -> content
};

// Builds the package into folder/<id>.dlnmi and answers its path.
std::string BuildPackage(const std::string& folder, const PackageSpec& spec);

// Writes cashe/<name>.mip in the sandbox's manager folder; answers the name.
std::string WriteRequest(const Sandbox& sandbox, const std::string& package, bool silent,
                         const std::string& name = "prm_test");

// Lines joined with CRLF after each one.
std::string Crlf(std::initializer_list<std::string> lines);

} // namespace dln::test
