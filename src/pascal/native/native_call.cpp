/*
 * Turns an ExternalRoutine description into a HostFunction that calls a C function through libffi.
 * bind_native builds one NativeRoutine, which prepares the ffi_cif from the parameter and result
 * types and throws if that fails. The returned lambda shares that object, so the symbol address
 * found by resolve on the first call is reused by later calls. Each call copies the script's
 * arguments into Slot unions, with strings in owned std::string buffers and var parameters passed
 * as a pointer to their slot, then runs ffi_call. Afterwards it writes changed strings and var
 * values back into the Call and converts the raw result by the declared result type.
 */
#include "pascal/native/native_call.h"

#include "pascal/native/libraries.h"

#include <dlfcn.h>
#include <ffi.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dln::pascal::native {

namespace {

// Maps each NativeType to its libffi descriptor. String shares the pointer descriptor because a
// string goes over as a char*. The trailing void return is reached only for a value outside the
// listed enumerators.
ffi_type* ffi_type_of(NativeType t) {
    switch (t) {
    case NativeType::Void:
        return &ffi_type_void;
    case NativeType::Int8:
        return &ffi_type_sint8;
    case NativeType::UInt8:
        return &ffi_type_uint8;
    case NativeType::Int16:
        return &ffi_type_sint16;
    case NativeType::UInt16:
        return &ffi_type_uint16;
    case NativeType::Int32:
        return &ffi_type_sint32;
    case NativeType::UInt32:
        return &ffi_type_uint32;
    case NativeType::Int64:
        return &ffi_type_sint64;
    case NativeType::Float:
        return &ffi_type_float;
    case NativeType::Double:
        return &ffi_type_double;
    case NativeType::Pointer:
    case NativeType::String:
        return &ffi_type_pointer;
    }
    return &ffi_type_void;
}

// One C value of any parameter type; a var parameter passes its address.
union Slot {
    std::int8_t i8;
    std::uint8_t u8;
    std::int16_t i16;
    std::uint16_t u16;
    std::int32_t i32;
    std::uint32_t u32;
    std::int64_t i64;
    float f;
    double d;
    void* p;
};

// Narrows argument i to the parameter's C width and writes the matching member. Kinds without a
// case, such as Int64 and Pointer, take the full 64-bit integer. Strings never reach here, because
// call() fills their slot itself. Example: Int8 with the script integer 300 stores
// static_cast<int8_t>(300), which is 44.
void store(Slot& s, NativeType t, const Call& c, int i) {
    switch (t) {
    case NativeType::Float:
        s.f = static_cast<float>(c.real(i));
        return;
    case NativeType::Double:
        s.d = c.real(i);
        return;
    case NativeType::Int8:
        s.i8 = static_cast<std::int8_t>(c.integer(i));
        return;
    case NativeType::UInt8:
        s.u8 = static_cast<std::uint8_t>(c.integer(i));
        return;
    case NativeType::Int16:
        s.i16 = static_cast<std::int16_t>(c.integer(i));
        return;
    case NativeType::UInt16:
        s.u16 = static_cast<std::uint16_t>(c.integer(i));
        return;
    case NativeType::Int32:
        s.i32 = static_cast<std::int32_t>(c.integer(i));
        return;
    case NativeType::UInt32:
        s.u32 = static_cast<std::uint32_t>(c.integer(i));
        return;
    default:
        s.i64 = c.integer(i);
        return;
    }
}

// Reads back the member that store() wrote and widens it to int64. Signed kinds are sign-extended
// and unsigned kinds zero-extended, so a byte 0xFF reads as -1 for Int8 and as 255 for UInt8.
std::int64_t integer_of(const Slot& s, NativeType t) {
    switch (t) {
    case NativeType::Int8:
        return s.i8;
    case NativeType::UInt8:
        return s.u8;
    case NativeType::Int16:
        return s.i16;
    case NativeType::UInt16:
        return s.u16;
    case NativeType::Int32:
        return s.i32;
    case NativeType::UInt32:
        return s.u32;
    default:
        return s.i64;
    }
}

// A routine prepared for calls: its call interface is built once, its
// address found at the first call.
struct NativeRoutine {
    // Owned copy of the declaration, so params, symbol and library stay valid for every later
    // call.
    ExternalRoutine routine;
    // Must live as long as cif, because ffi_prep_cif keeps a pointer to this array rather than
    // copying it.
    std::vector<ffi_type*> arg_types;
    ffi_cif cif{};
    // Stays null until resolve() succeeds; a failed lookup leaves it null, so the next call tries
    // again.
    void* address = nullptr;

    // A by_ref parameter is always described to libffi as a pointer, whatever its declared type. A
    // failure to prepare is reported as a DeclarationError when binding, not at call time.
    explicit NativeRoutine(const ExternalRoutine& r) : routine(r) {
        for (const NativeParam& p : r.params) {
            arg_types.push_back(p.by_ref ? &ffi_type_pointer : ffi_type_of(p.type));
        }
        if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(arg_types.size()),
                         ffi_type_of(r.result), arg_types.data()) != FFI_OK) {
            throw DeclarationError("Cannot prepare a call of '" + r.symbol + "'");
        }
    }

    // Resolves only once and caches the result. The library must open, and its handle is checked
    // before dlsym. dlerror() is cleared first so that no stale error is left pending from an
    // earlier dl call.
    void resolve() {
        if (address) {
            return;
        }
        const OpenedLibrary lib = open_library(routine.library);
        if (!lib.handle) {
            throw ScriptError(ErrorType::erCustomError, "Library '" + routine.library +
                                                            "' of routine '" + routine.symbol +
                                                            "' not found (" + lib.error + ")");
        }
        ::dlerror();
        void* found = ::dlsym(lib.handle, routine.symbol.c_str());
        if (!found) {
            throw ScriptError(ErrorType::erCustomError,
                              "Routine '" + routine.symbol + "' not found in library '" +
                                  routine.library + "' (" + lib.file + ")");
        }
        address = found;
    }

    void call(Call& c) {
        resolve();
        const std::size_t n = routine.params.size();
        // All four vectors are sized once and never grow, so the pointers stored in slots,
        // addresses and values stay valid through ffi_call.
        std::vector<Slot> slots(n);
        std::vector<void*> addresses(n); // what a var parameter passes
        std::vector<std::string> strings(n);
        std::vector<void*> values(n);
        for (std::size_t k = 0; k < n; ++k) {
            const int i = static_cast<int>(k);
            const NativeParam& p = routine.params[k];
            if (p.type == NativeType::String) {
                // The copy gives the library a writable, NUL-terminated buffer and lets the code
                // afterwards detect whether the library changed it.
                strings[k] = std::string(c.string(i)); // c_str(): NUL-terminated
                slots[k].p = strings[k].data();
            } else {
                store(slots[k], p.type, c, i);
            }
            // libffi takes a pointer to each argument's value. For a var parameter that value is
            // itself &slots[k], so the callee receives a pointer to the slot: an int32_t* for a
            // var Int32, or a char** for a var string.
            if (p.by_ref) {
                addresses[k] = &slots[k];
                values[k] = &addresses[k];
            } else {
                values[k] = &slots[k];
            }
        }
        // Room for any result; small integers come back widened to ffi_arg.
        union {
            ffi_arg unsigned_value;
            double d;
            float f;
            void* p;
        } result{};
        ffi_call(&cif, FFI_FN(address), &result, values.data());
        // Write-back: a string is stored back only if its bytes differ from the script's current
        // value. Non-string values are copied back only for var parameters, because by-value slots
        // are the callee's private copies.
        for (std::size_t k = 0; k < n; ++k) {
            const int i = static_cast<int>(k);
            const NativeParam& p = routine.params[k];
            if (p.type == NativeType::String) {
                if (strings[k] != c.string(i)) {
                    c.fill_string(i, strings[k]);
                }
            } else if (p.by_ref) {
                if (p.type == NativeType::Double) {
                    c.set_real(i, slots[k].d);
                } else if (p.type == NativeType::Float) {
                    c.set_real(i, slots[k].f);
                } else {
                    // Int64 and Pointer var parameters fall to integer_of's default and return the
                    // whole 64-bit slot.
                    c.set_integer(i, integer_of(slots[k], p.type));
                }
            }
        }
        switch (routine.result) {
        case NativeType::Void:
            return;
        case NativeType::Double:
            c.result_real(result.d);
            return;
        case NativeType::Float:
            c.result_real(result.f);
            return;
        case NativeType::String:
            // A null char* becomes an empty string; otherwise the bytes up to the first NUL are
            // copied into the script.
            c.result_string(result.p ? std::string(static_cast<const char*>(result.p))
                                     : std::string());
            return;
        case NativeType::Pointer:
            // A Pointer result reaches the script as its address in integer form.
            c.result_integer(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(result.p)));
            return;
        default: {
            // The low bytes of the widened value are the routine's own.
            Slot low{};
            // The widened value is stored whole, and integer_of then reads the member that matches
            // the declared result kind, with that kind's sign extension.
            low.i64 = static_cast<std::int64_t>(result.unsigned_value);
            c.result_integer(integer_of(low, routine.result));
            return;
        }
        }
    }
};

} // namespace

// shared_ptr lets every copy of the returned HostFunction share one prepared cif and one cached
// address. Construction errors surface here, at bind time.
HostFunction bind_native(const ExternalRoutine& routine) {
    auto prepared = std::make_shared<NativeRoutine>(routine);
    return [prepared](Call& c) { prepared->call(c); };
}

} // namespace dln::pascal::native
