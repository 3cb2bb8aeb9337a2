/*
 * Turns a script's external declaration into an ExternalRoutine. external_routine splits the spec
 * text into symbol, library and calling convention, then native_shape maps each parameter and the
 * result to a NativeType through native_type_of, which throws DeclarationError for any type a
 * library call cannot take. same_native_shape compares two such descriptions by coarse kind only,
 * and unbound_external makes the function whose calls raise when no binder is set.
 */
#include "pascal/external.h"

#include <sstream>

namespace dln::pascal {

namespace {

// `what` names the parameter or result in the error text. An Int64 type named "Pointer" becomes an
// address, and Boolean and Char pass as one unsigned byte.
NativeType native_type_of(const Type* t, bool by_ref, const std::string& what) {
    switch (t->kind) {
    case Kind::Integer:
        return NativeType::Int32;
    case Kind::Cardinal:
        return NativeType::UInt32;
    case Kind::Int64:
        return t->name == "Pointer" ? NativeType::Pointer : NativeType::Int64;
    case Kind::Byte:
    case Kind::Boolean: // a one-byte bool, as C's
    case Kind::Char:
        return NativeType::UInt8;
    case Kind::Word:
        return NativeType::UInt16;
    case Kind::ShortInt:
        return NativeType::Int8;
    case Kind::SmallInt:
        return NativeType::Int16;
    case Kind::Real:
        return t->single ? NativeType::Float : NativeType::Double;
    case Kind::String:
        if (by_ref) {
            // A library fills a buffer it is handed by value: the string's own
            // bytes (SetLength first).
            throw DeclarationError(what + " is a var string, which no library routine takes: " +
                                   "pass the string by value and SetLength it first");
        }
        return NativeType::String;
    default:
        throw DeclarationError(what + " is a " + type_name(t) +
                               ", which no library routine takes (Integer, Cardinal, Int64, "
                               "Byte, Word, Boolean, Char, Pointer, PChar or string, Double, "
                               "Single)");
    }
}

// Strips only spaces and tabs: "  user32.dll " gives "user32.dll", and an all-blank string gives
// "".
std::string trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t");
    const std::size_t e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

} // namespace

bool is_call_convention(std::string_view lname) {
    return lname == "stdcall" || lname == "cdecl" || lname == "register" || lname == "pascal" ||
           lname == "safecall";
}

void native_shape(const Signature& sig, ExternalRoutine& routine) {
    // Cleared first, so calling this again on the same routine does not append a second copy of
    // the parameters.
    routine.params.clear();
    for (std::size_t i = 0; i < sig.params.size(); ++i) {
        const Param& p = sig.params[i];
        const bool by_ref = sig.by_ref(i);
        routine.params.push_back(NativeParam{
            p.name, native_type_of(p.type, by_ref, "Parameter '" + p.name + "'"), by_ref});
    }
    routine.result =
        sig.result ? native_type_of(sig.result, false, "The result") : NativeType::Void;
}

ExternalRoutine external_routine(const Signature& sig, const std::string& spec,
                                 const std::string& symbol, std::string convention) {
    ExternalRoutine r;
    r.name = sig.name;
    const std::size_t at = spec.find('@');
    if (symbol.empty() && at != std::string::npos) {
        // 'MessageBoxA@user32.dll stdcall delayload'
        r.symbol = trimmed(spec.substr(0, at));
        std::istringstream words(spec.substr(at + 1));
        words >> r.library;
        for (std::string word; words >> word;) {
            const std::string l = lower(word);
            if (is_call_convention(l)) {
                convention = l;
            } else if (l != "delayload" && l != "loadwithalteredsearchpath") {
                // Libraries are loaded at the first call anyway.
                throw DeclarationError("Unknown word '" + word + "' in external '" + spec + "'");
            }
        }
    } else {
        r.library = trimmed(spec);
        r.symbol = symbol.empty() ? sig.name : symbol;
    }
    // A spec such as 'Foo@' leaves the library empty, so it fails here as naming no library.
    if (r.library.empty() || r.symbol.empty()) {
        throw DeclarationError("External '" + spec + "' names no " +
                               (r.library.empty() ? "library" : "routine"));
    }
    r.convention = std::move(convention);
    native_shape(sig, r);
    return r;
}

bool same_native_shape(const ExternalRoutine& a, const ExternalRoutine& b) {
    // Integers of any width pass alike from a script's point of view: what
    // must agree is what a value is.
    auto kind = [](NativeType t) {
        switch (t) {
        case NativeType::Void:
            return 0;
        case NativeType::Float:
        case NativeType::Double:
            return 1;
        case NativeType::String:
            return 2;
        default:
            return 3;
        }
    };
    if (a.params.size() != b.params.size() || kind(a.result) != kind(b.result)) {
        return false;
    }
    for (std::size_t i = 0; i < a.params.size(); ++i) {
        if (a.params[i].by_ref != b.params[i].by_ref ||
            kind(a.params[i].type) != kind(b.params[i].type)) {
            return false;
        }
    }
    return true;
}

HostFunction unbound_external(const ExternalRoutine& routine) {
    // Symbol and library are copied into the capture, so the function keeps working after the
    // ExternalRoutine it came from is gone.
    return [symbol = routine.symbol, library = routine.library](Call&) {
        throw ScriptError(ErrorType::erCustomError, "Calls into libraries are not offered here: '" +
                                                        symbol + "' in '" + library + "'");
    };
}

} // namespace dln::pascal
