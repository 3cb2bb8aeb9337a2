#include "modscript/mod_id.h"

namespace dln::modscript {

bool UsableModID(std::string_view id) {
    if (id.empty() || id == "." || id == "..") {
        return false;
    }
    for (char c : id) {
        if (c == '/' || c == '\\' || c == '\0' || c == '\r' || c == '\n') {
            return false;
        }
    }
    return true;
}

} // namespace dln::modscript
