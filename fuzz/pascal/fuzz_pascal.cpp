// Feeds arbitrary text through the whole compile-and-run path. Runs are
// bounded (steps, string and array sizes) and touch no files (no file
// access is given to the engine).

#include "pascal/engine.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 64 * 1024) {
        return 0;
    }
    // One engine for all inputs: registering the library is the costly part,
    // and every compile starts from the registrations alone.
    static dln::pascal::Engine& engine = *[] {
        auto* e = new dln::pascal::Engine;
        dln::pascal::Limits limits;
        limits.max_steps = 20000;
        limits.max_string = 1u << 16;
        limits.max_array = 1u << 14;
        limits.max_call_depth = 500;
        limits.max_sleep_ms = 50;
        e->set_limits(limits);
        e->add_function("procedure Print(const S: string);", [](dln::pascal::Call& c) {
            volatile std::size_t n = c.string(0).size();
            (void)n;
        });
        e->set_include_resolver([](const std::string& name,
                                   const std::string&) -> std::optional<dln::pascal::IncludeFile> {
            if (name == "inc.inc") {
                return dln::pascal::IncludeFile{"inc.inc", "Print('included');"};
            }
            if (name == "self.inc") {
                return dln::pascal::IncludeFile{"self.inc", "{$I self.inc}"};
            }
            return std::nullopt;
        });
        return e;
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    if (engine.compile("fuzz.pas", text).ok) {
        engine.run();
    }
    return 0;
}
