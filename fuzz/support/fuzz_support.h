#pragma once
// What the reader fuzzers share: one throw-away user environment per fuzzing
// process (the registry store names a manager folder in it), writing an input
// to a file there, and the check that stops a run when a writer loses data.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dln::fuzz {

// The environment of this process, made at the first call: HOME, the XDG
// folders and DLN_REGISTRY_DIR point into a temporary folder (in /dev/shm when
// there is one: the readers write a file for every input); the registry names
// "manager/" there as the manager folder; message boxes show nothing.
// Removed when the process ends.
struct Sandbox {
    std::string root;     // ends with '/'
    std::string manager;  // root + "manager/"
    std::string registry; // root + "registry/"
};
const Sandbox& sandbox();

// Writes the bytes to the file (replacing it) and returns its path.
std::string put_file(const std::string& path, std::string_view bytes);
std::string read_text(const std::string& path);

// Stops the run with a message when a property of a reader or writer fails.
void require(bool condition, const char* what);

// Reads the input from the front: numbers and texts for targets that take
// several things from one input.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : rest_(reinterpret_cast<const char*>(data), size) {}
    bool empty() const { return rest_.empty(); }
    std::uint8_t byte();
    std::int64_t integer(); // 8 bytes, 0 past the end
    double real();
    // Up to the next `separator` (consumed) or the end.
    std::string_view text_until(char separator);
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

} // namespace dln::fuzz
