// Lookups in a 20 MB system.reg laid out as Wine writes a prefix's registry
// (COM classes, each with its server key), generated here: the first lookup
// after the file changed (read and parse) and the later ones, through the
// registry store and through the one-file reader of a prefix.

#include "platform/registry.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using dln::platform::RegistryFile;
using dln::platform::RegistryStore;
using dln::platform::RootKey;

constexpr std::size_t kTargetBytes = 20u << 20;
constexpr const char* kGameKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                                 "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1";

std::string guid(unsigned n) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "{%08X-%04X-%04X-%04X-%012X}", n * 2654435761u, n & 0xFFFF,
                  (n >> 3) & 0xFFFF, (n * 7) & 0xFFFF, n * 40503u);
    return buffer;
}

class Setup {
public:
    Setup() {
        std::string pattern = (fs::temp_directory_path() / "dln-bench-registry.XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        folder_ = pattern;
        std::string text = "WINE REGISTRY Version 2\n;; All keys relative to \\\\Machine\n\n"
                           "#arch=win32\n";
        for (unsigned n = 0; text.size() < kTargetBytes; ++n) {
            const std::string clsid = "Software\\\\Classes\\\\CLSID\\\\" + guid(n);
            text += "\n[" + clsid + "] 1700000000\n#time=1d9a1b2c3d4e5f6\n@=\"Component " +
                    std::to_string(n) + " of the Windows shell\"\n";
            text += "\n[" + clsid + "\\\\InprocServer32] 1700000000\n#time=1d9a1b2c3d4e5f6\n" +
                    "@=\"C:\\\\windows\\\\system32\\\\component" + std::to_string(n % 500) +
                    ".dll\"\n\"ThreadingModel\"=\"Both\"\n";
            if (n == 40000) { // the game's key in the middle of the file
                text += "\n[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
                        "{34EE6C78-2E26-4535-B152-A1ECB3571D09}_is1] 1700000000\n"
                        "\"InstallLocation\"=\"C:\\\\Games\\\\Dustline\\\\\"\n";
            }
        }
        std::ofstream(file()) << text;
        bytes_ = text.size();
        changed_ = std::chrono::steady_clock::now();
    }
    ~Setup() { fs::remove_all(folder_); }
    const std::string& folder() const { return folder_; }
    std::string file() const { return folder_ + "/system.reg"; }
    std::size_t bytes() const { return bytes_; }
    // A change of the file's times: the next lookup reads and parses it again.
    void touch() {
        ::utimensat(AT_FDCWD, file().c_str(), nullptr, 0);
        changed_ = std::chrono::steady_clock::now();
    }
    // A prefix's registry was written long before the manager reads it: waits
    // until the last change lies behind the time steps of file systems.
    void settle() const { std::this_thread::sleep_until(changed_ + std::chrono::seconds(3)); }

private:
    std::string folder_;
    std::size_t bytes_ = 0;
    std::chrono::steady_clock::time_point changed_;
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void check(bool found, benchmark::State& state) {
    if (!found) {
        state.SkipWithError("the game's key was not found");
    }
}

void FirstLookup(benchmark::State& state) {
    RegistryStore store(TheSetup().folder());
    for (auto _ : state) {
        state.PauseTiming();
        TheSetup().touch();
        state.ResumeTiming();
        check(store.read_string(RootKey::LocalMachine, kGameKey, "InstallLocation").has_value(),
              state);
    }
    state.counters["megabytes"] = static_cast<double>(TheSetup().bytes()) / (1 << 20);
}
BENCHMARK(FirstLookup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void LaterLookup(benchmark::State& state) {
    Setup& setup = TheSetup();
    setup.settle();
    RegistryStore store(setup.folder());
    check(store.read_string(RootKey::LocalMachine, kGameKey, "InstallLocation").has_value(), state);
    for (auto _ : state) {
        check(store.read_string(RootKey::LocalMachine, kGameKey, "InstallLocation").has_value(),
              state);
    }
}
BENCHMARK(LaterLookup)->Unit(benchmark::kMicrosecond)->UseRealTime();

void LaterPrefixLookup(benchmark::State& state) {
    Setup& setup = TheSetup();
    setup.settle();
    RegistryFile(setup.file()).read_string(kGameKey, "InstallLocation");
    for (auto _ : state) {
        RegistryFile prefix(setup.file());
        check(prefix.read_string(kGameKey, "InstallLocation").has_value(), state);
    }
}
BENCHMARK(LaterPrefixLookup)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
