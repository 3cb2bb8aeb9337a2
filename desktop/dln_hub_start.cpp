// dln_hub_start: what the desktop entry of the packaged manager runs. It makes
// sure the user has a writable manager folder laid out from the installed copy
// next to this program (first_run.h), then becomes that folder's dln_hub.

#include "first_run.h"

#include "common/environment.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

const char* const kLauncherName = "dln_hub_start";

} // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::canonical("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot find its own folder: %s\n", kLauncherName,
                     ec.message().c_str());
        return 1;
    }
    std::string folder;
    try {
        folder = dln::desktop::PrepareManagerFolder(self.parent_path(), kLauncherName);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: cannot set up the mod manager folder: %s\n", kLauncherName,
                     e.what());
        return 1;
    }
    const std::string program = folder + dln::kManagerProgram;
    // The programs expect to run from the manager folder.
    if (::chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "%s: cannot enter %s: %s\n", kLauncherName, folder.c_str(),
                     std::strerror(errno));
        return 1;
    }
    argv[0] = const_cast<char*>(program.c_str());
    (void)argc;
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "%s: cannot start %s: %s\n", kLauncherName, program.c_str(),
                 std::strerror(errno));
    return 1;
}
