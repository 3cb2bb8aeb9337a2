/*
 * Checks ModIDs against two rules and words a refusal. The strict identifier rule applies to new
 * packages; the looser path rule applies to old records that must still be read.
 */
#include "modscript/mod_id.h"

namespace dln::modscript {

bool IsModIdentifier(std::string_view id) {
    if (id.empty()) {
        return false;
    }
    for (char c : id) {
        // Only ASCII ranges pass, so any byte outside them, including those of other encodings, is
        // refused.
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') {
            return false;
        }
    }
    return true;
}

std::string ModIdentifierRule(std::string_view id) {
    if (id.empty()) {
        return "The mod identifier is empty.";
    }
    return "The mod identifier '" + std::string(id) +
           "' may hold only the letters A to Z and a to z, digits and underscores: it names "
           "the uninstall script's unit and every file of the installed mod.";
}

bool UsableModID(std::string_view id) {
    if (id.empty() || id == "." || id == "..") {
        return false;
    }
    for (char c : id) {
        // Only separators, NUL and line breaks are refused; spaces and any other characters pass.
        if (c == '/' || c == '\\' || c == '\0' || c == '\r' || c == '\n') {
            return false;
        }
    }
    return true;
}

} // namespace dln::modscript
