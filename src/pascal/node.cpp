// What every node family shares.

#include "pascal/node.h"

namespace dln::pascal {

// Rejects a string over max_string, or a fixed fallback limit without a machine, then charges the
// bytes to check_memory.
void check_string_size(Frame& f, std::size_t n, const SourcePos& pos) {
    std::size_t limit = f.m ? f.m->limits.max_string : (64u << 20);
    if (n > limit) {
        raise_error(f.m, ErrorType::erOutOfMemory, "Out of memory: string too long", pos);
    }
    check_memory(f.m, n, pos);
}

} // namespace dln::pascal
