/*
 * Sets up one throw-away user environment per process and gives the fuzz targets small helpers
 * around it. sandbox() builds that environment once: a temporary root, HOME, the XDG folders and
 * DLN_REGISTRY_DIR pointing into it, and a registry file naming its manager folder. It also
 * silences message boxes and removes the root when the process exits. put_file and read_text move
 * inputs to and from files there, and require aborts the run when a property fails. Input hands
 * out one input piece by piece from its front, with every read past the end giving zero or empty.
 */
#include "fuzz_support.h"

#include "common/message_box.h"
#include "platform/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace dln::fuzz {

namespace {

// Answers every box with DefaultAnswer for its buttons and shows nothing, so a reader that asks
// never waits for a user during a run.
class SilentBoxes : public MessageBoxPresenter {
public:
    int Show(const std::string&, const std::string&, int, int buttons) override {
        return DefaultAnswer(buttons);
    }
};

// Uses /dev/shm only when it is a writable folder, else the system temp folder; mkdtemp fills in
// the XXXXXX in place, so `pattern` becomes the created path.
std::string make_root() {
    struct stat st {};
    std::string base =
        ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0
            ? "/dev/shm"
            : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/dln-fuzz.XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern + "/";
}

} // namespace

const Sandbox& sandbox() {
    // A function-local static, so the environment is built at the first call only and every later
    // call returns the same folders.
    static const Sandbox box = [] {
        Sandbox b;
        b.root = make_root();
        b.manager = b.root + "manager/";
        b.registry = b.root + "registry/";
        for (const char* sub : {"home/.config", "home/.local/share", "home/.cache", "run",
                                "registry", "manager/cashe", "manager/languages"}) {
            std::filesystem::create_directories(b.root + sub);
        }
        ::chmod((b.root + "run").c_str(), 0700);
        ::setenv("HOME", (b.root + "home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (b.root + "home/.config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (b.root + "home/.local/share").c_str(), 1);
        ::setenv("XDG_CACHE_HOME", (b.root + "home/.cache").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (b.root + "run").c_str(), 1);
        ::setenv("DLN_REGISTRY_DIR", b.registry.c_str(), 1);
        ::unsetenv("DLN_ANSWERS");
        ::unsetenv("WINEPREFIX");
        // Backslashes in the key name are doubled, as Wine's text format writes them.
        put_file(b.registry + "system.reg",
                 "WINE REGISTRY Version 2\n\n"
                 "[Software\\\\QOX\\\\soft\\\\dln_skinmanager] 1\n\"dir\"=\"" +
                     b.manager + "\"\n");
        // Static because the presenter is registered by pointer and must outlive this lambda.
        static SilentBoxes boxes;
        SetMessageBoxPresenter(&boxes);
        // An atexit handler cannot capture, so the root is copied to a static it can reach.
        static const std::string root = b.root;
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all(root, error);
        });
        return b;
    }();
    return box;
}

std::string put_file(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

// A missing or unreadable file reads as an empty string, the same as an empty file.
std::string read_text(const std::string& path) {
    return platform::read_file(path).value_or(std::string());
}

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "property failed: %s\n", what);
        std::abort();
    }
}

// Past the end every byte is 0, so a target keeps running on a short input.
std::uint8_t Input::byte() {
    if (rest_.empty()) {
        return 0;
    }
    auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
}

// Little-endian: byte i lands in bits 8i to 8i+7; bytes 01 02 and then the end give 0x0201, which
// is 513.
std::int64_t Input::integer() {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value |= static_cast<std::uint64_t>(byte()) << (8 * i);
    }
    return static_cast<std::int64_t>(value);
}

// Takes the integer's bits as a double, so NaN and infinities can come out.
double Input::real() {
    std::int64_t bits = integer();
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// With rest "ab\0cd" and separator '\0' this returns "ab" and leaves "cd"; without a separator it
// returns all and leaves rest empty.
std::string_view Input::text_until(char separator) {
    std::size_t end = rest_.find(separator);
    std::string_view text = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    return text;
}

} // namespace dln::fuzz
