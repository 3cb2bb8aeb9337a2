// Benchmark driver: makes a package-like tree, packs it, and extracts the
// package with our reader and with the 7z command in alternating rounds, each in
// a child process so that time and peak memory are measured the same way.
//
//   bench_archive make-tree DIR MEGABYTES
//   bench_archive pack DIR ARCHIVE
//   bench_archive extract ARCHIVE OUT            (used by compare)
//   bench_archive compare NAME ARCHIVE WORKDIR ROUNDS

#include "archive/in_archive.h"
#include "archive/out_archive.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// `environ` is passed unchanged to posix_spawn below, so both children (this program's extract
// mode and 7z) run with the same environment as the driver.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Not a secret: the bench's own archives only.
constexpr const char* kBenchPassword = "bench-only-password";

// Shared state of the generator; it must never become zero, because every xorshift step maps zero
// to zero. A fixed seed makes each make-tree run with the same size produce the same sequence of
// files and bytes.
std::uint64_t g_state = 0x9E3779B97F4A7C15ull;
// Xorshift step with shifts 13, 7 and 17. Each call advances the one shared g_state, so TextBytes,
// MediaBytes and MakeTree's size choices all draw from a single stream, and the order of calls
// decides every byte.
std::uint64_t Next() {
    g_state ^= g_state << 13;
    g_state ^= g_state >> 7;
    g_state ^= g_state << 17;
    return g_state;
}

// Missing parent folders are created first, so a deep path like files/folder 7/item_7.dds is
// written in one call; an existing file is truncated.
void WriteFile(const fs::path& path, const std::string& data) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
}

// Text that compresses like scripts and configs.
std::string TextBytes(std::size_t size) {
    // Twelve fragments; the `% 12` below must match this count.
    static const char* words[] = {
        "truck ",       "trailer ", "engine ",      "wheel ",         "cabin ",
        "begin\n",      "end;\n",   "tCopyFileEx(", "GetExtrPath + ", "'data\\trucks\\', ",
        "pcfOverwrite", "];\n"};
    std::string out;
    out.reserve(size);
    // Whole fragments are appended until the text reaches size, so the last one may overshoot and
    // is cut by the resize. Example: size 10 gives "truck " plus "engine ", 13 bytes, trimmed to
    // 10.
    while (out.size() < size) {
        out += words[Next() % 12];
    }
    out.resize(size);
    return out;
}

// Bytes that compress a little, like textures and models.
std::string MediaBytes(std::size_t size) {
    // Fills eight bytes per draw. When Next() % 4 is 0 the group stays zero, giving zero runs;
    // otherwise each byte keeps only its low six bits (& 0x3F), so every byte is 0..63.
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t v = (Next() % 4 == 0) ? 0 : Next();
        // The `i + k < size` test handles sizes that are not a multiple of 8: for size 10 the
        // second group writes only 2 bytes.
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) {
            out[i + k] = static_cast<char>((v >> (8 * k)) & 0x3F);
        }
    }
    return out;
}

int MakeTree(const fs::path& root, std::uint64_t megabytes) {
    // Megabytes to bytes: 100 gives 104857600.
    const std::uint64_t total = megabytes << 20;
    std::uint64_t written = 0;
    // One large file, then thousands of small and medium ones.
    const std::size_t large = static_cast<std::size_t>(total / 5);
    // One fifth of the total goes to one file: 20971520 bytes for 100 MB.
    WriteFile(root / "files/data/big archive.bin", MediaBytes(large));
    written += large;
    std::size_t n = 0;
    // Every third file (n % 3 == 0) is text of 2000..31999 bytes under system/; the others are
    // media of 20000..319999 bytes under files/, spread over 40 folders by n % 40. For example, n
    // = 41 goes to files/folder 1/item_41.dds. The last file may overshoot, so written ends at or
    // above total.
    while (written < total) {
        const bool text = n % 3 == 0;
        const std::size_t size = text ? 2000 + Next() % 30000 : 20000 + Next() % 300000;
        const fs::path path = root / (text ? "system" : "files") /
                              ("folder " + std::to_string(n % 40)) /
                              ("item_" + std::to_string(n) + (text ? ".inc" : ".dds"));
        WriteFile(path, text ? TextBytes(size) : MediaBytes(size));
        written += size;
        ++n;
    }
    // n + 1 counts the large file too; written >> 20 drops the remainder below a whole MB.
    std::printf("%zu files, %llu MB\n", n + 1, static_cast<unsigned long long>(written >> 20));
    return 0;
}

// Encrypts with the bench password and adds the whole tree at the archive root (empty prefix). Any
// exception reaches main's handler, which prints it and returns 1.
int Pack(const fs::path& dir, const fs::path& archive) {
    dln::archive::T7zOutArchive out;
    out.SetPassword(kBenchPassword);
    out.AddTree(dir, "");
    out.WriteTo(archive);
    return 0;
}

// Uses the same password as Pack; Compare hands 7z that password with -p, so both extractors read
// the same encrypted archive.
int Extract(const fs::path& archive, const fs::path& target) {
    dln::archive::T7zInArchive in;
    in.OpenFile(archive);
    in.SetPassword(kBenchPassword);
    in.ExtractTo(target);
    return 0;
}

// One child run: seconds is wall time from just before the spawn to the return of wait4, and
// peak_kb is ru_maxrss, which Linux reports in kilobytes.
struct Measure {
    double seconds = 0;
    double cpu_seconds = 0; // user + system, all threads: steadier on a busy machine
    long peak_kb = 0;
};

// argv points into the strings of args, so args must outlive the spawn; the nullptr terminator is
// required by posix_spawn. posix_spawn does not search PATH, so argv[0] must be a path:
// /proc/self/exe or /usr/bin/7z.
Measure RunChild(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output goes to /dev/null so terminal output is not timed; standard
    // error stays open for failure messages.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so both contestants pay their process start-up.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // posix_spawn returns an error number rather than setting errno; any failure ends the whole
    // benchmark with status 1.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // wait4 blocks until this one child ends and fills usage with that child's own resource use,
    // including all its threads.
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();
    // A signal or a nonzero exit aborts the comparison, so a failed extraction never enters the
    // medians.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", argv[0]);
        std::exit(1);
    }
    // timeval to seconds: 2 s and 500000 µs give 2.5.
    const auto cpu = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {std::chrono::duration<double>(end - start).count(),
            cpu(usage.ru_utime) + cpu(usage.ru_stime), usage.ru_maxrss};
}

// Sorts a copy. An odd count gives the middle value; an even count gives the upper of the two
// middle values (size 4 uses index 2).
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int Compare(const std::string& name, const fs::path& archive, const fs::path& work, int rounds) {
    // The child re-runs this very binary in extract mode, located through Linux's /proc/self/exe
    // whatever path started it.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path out = work / "out";
    std::vector<double> ours, theirs, ours_cpu, theirs_cpu;
    long ours_peak = 0, theirs_peak = 0;
    for (int round = 0; round < rounds; ++round) {
        // Alternate who goes first so neither always meets a warmer cache.
        for (int turn = 0; turn < 2; ++turn) {
            // True on turn 0 of even rounds and turn 1 of odd ones: round 0 runs ours then 7z,
            // round 1 runs 7z then ours.
            const bool our_turn = (turn == 0) == (round % 2 == 0);
            // Each run starts with no output folder, so neither extractor meets existing files;
            // sync then flushes writes left by the previous run and the removal, so their
            // writeback does not fall into the next timed run.
            fs::remove_all(out);
            ::sync();
            if (our_turn) {
                const Measure m = RunChild({self, "extract", archive.string(), out.string()});
                ours.push_back(m.seconds);
                ours_cpu.push_back(m.cpu_seconds);
                ours_peak = std::max(ours_peak, m.peak_kb);
            } else {
                // 7z switches: x extracts with full paths, -y answers yes to prompts, -bd turns
                // off the progress indicator, and -p and -o take their value with no space
                // between.
                const Measure m =
                    RunChild({"/usr/bin/7z", "x", "-y", "-bd", std::string("-p") + kBenchPassword,
                              "-o" + out.string(), archive.string()});
                theirs.push_back(m.seconds);
                theirs_cpu.push_back(m.cpu_seconds);
                theirs_peak = std::max(theirs_peak, m.peak_kb);
            }
        }
    }
    fs::remove_all(out);
    // A ratio below 1 means ours is faster: 1.2 s against 1.5 s gives 0.800. Peak memory is the
    // maximum over rounds, not a median.
    const double a = Median(ours), b = Median(theirs);
    const double ca = Median(ours_cpu), cb = Median(theirs_cpu);
    std::printf("%-24s ours %7.3f s   7z %7.3f s   ratio %.3f   (cpu: ours %.2f s, 7z %.2f s, "
                "ratio %.3f; peak memory: ours %ld MB, 7z %ld MB; archive %llu MB; median of "
                "%d)\n",
                name.c_str(), a, b, a / b, ca, cb, ca / cb, ours_peak / 1024, theirs_peak / 1024,
                static_cast<unsigned long long>(fs::file_size(archive) >> 20), rounds);
    return 0;
}

} // namespace

// The mode is chosen by the first argument together with an exact argument count; anything else
// falls through to the usage text and exit code 2. A non-numeric MB or ROUNDS makes stoull or stoi
// throw, which is reported with exit code 1.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "make-tree") {
            return MakeTree(args[1], std::stoull(args[2]));
        }
        if (args.size() == 3 && args[0] == "pack") {
            return Pack(args[1], args[2]);
        }
        if (args.size() == 3 && args[0] == "extract") {
            return Extract(args[1], args[2]);
        }
        if (args.size() == 5 && args[0] == "compare") {
            return Compare(args[1], args[2], args[3], std::stoi(args[4]));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_archive: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: bench_archive make-tree DIR MB | pack DIR ARCHIVE | extract "
                         "ARCHIVE OUT | compare NAME ARCHIVE WORKDIR ROUNDS\n");
    return 2;
}
