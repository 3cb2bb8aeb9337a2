/*
 * Keeps the run-time side of a script run: the table that maps each ErrorType to its script name
 * and message, error raising that attaches a source position and a call stack built from the chain
 * of CallRecords, the memory, step and call-depth checks, and the Call and ObjectRef views a host
 * function uses to read arguments and write results. raise_error builds a ScriptError, lets locate
 * fill its position and stack once, and throws it; check_memory, slow_tick and enter_call all
 * raise through it. Call reads each argument through the routine's signature so a var parameter
 * resolves to the caller's variable, and ObjectRef holds one object reference for its lifetime.
 */
#include "pascal/machine.h"

#include "pascal/library.h"
#include "pascal/nodes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace dln::pascal {

namespace {
// Every error kind: the name scripts know it by (TIFException) and the text
// ExceptionToString gives, in the order of ErrorType. nullptr: the text is
// the parameter, after the prefix named in error_text.
struct ErrorTypeInfo {
    ErrorType type;
    const char* name;
    const char* text;
};
// Indexed directly by the ErrorType value, which the static_assert below makes valid for every
// kind up to erCustomError.
constexpr ErrorTypeInfo kErrorTypes[] = {
    {ErrorType::erNoError, "erNoError", "No Error"},
    {ErrorType::erCannotImport, "erCannotImport", nullptr},
    {ErrorType::erInvalidType, "erInvalidType", "Invalid Type"},
    {ErrorType::ErInternalError, "ErInternalError", "Internal error"},
    {ErrorType::erInvalidHeader, "erInvalidHeader", "Invalid Header"},
    {ErrorType::erInvalidOpcode, "erInvalidOpcode", "Invalid Opcode"},
    {ErrorType::erInvalidOpcodeParameter, "erInvalidOpcodeParameter", "Invalid Opcode Parameter"},
    {ErrorType::erNoMainProc, "erNoMainProc", "no Main Proc"},
    {ErrorType::erOutOfGlobalVarsRange, "erOutOfGlobalVarsRange", "Out of Global Vars range"},
    {ErrorType::erOutOfProcRange, "erOutOfProcRange", "Out of Proc Range"},
    {ErrorType::ErOutOfRange, "ErOutOfRange", "Out Of Range"},
    {ErrorType::erOutOfStackRange, "erOutOfStackRange", "Out Of Stack Range"},
    {ErrorType::ErTypeMismatch, "ErTypeMismatch", "Type Mismatch"},
    {ErrorType::erUnexpectedEof, "erUnexpectedEof", "Unexpected End Of File"},
    {ErrorType::erVersionError, "erVersionError", "Version error"},
    {ErrorType::ErDivideByZero, "ErDivideByZero", "divide by Zero"},
    {ErrorType::ErMathError, "ErMathError", "Math error"},
    {ErrorType::erCouldNotCallProc, "erCouldNotCallProc", "Could not call proc"},
    {ErrorType::erOutofRecordRange, "erOutofRecordRange", "Out of Record Fields Range"},
    {ErrorType::erOutOfMemory, "erOutOfMemory", "Out Of Memory"},
    {ErrorType::erException, "erException", nullptr},
    {ErrorType::erNullPointerException, "erNullPointerException", "Null Pointer Exception"},
    {ErrorType::erNullVariantError, "erNullVariantError", "Null variant error"},
    {ErrorType::erInterfaceNotSupported, "erInterfaceNotSupported", "Interface not supported"},
    {ErrorType::erCustomError, "erCustomError", nullptr},
};

// Checks at compile time that each entry's type equals its index, so error_text can look an entry
// up by the enum's numeric value.
constexpr bool in_enum_order() {
    for (std::size_t i = 0; i < std::size(kErrorTypes); ++i) {
        if (static_cast<std::size_t>(kErrorTypes[i].type) != i) {
            return false;
        }
    }
    return true;
}
// The size test also requires erCustomError to be the last kind, so no ErrorType up to it lacks an
// entry.
static_assert(in_enum_order() &&
              std::size(kErrorTypes) == static_cast<std::size_t>(ErrorType::erCustomError) + 1);
} // namespace

// A kind with fixed text ignores param; the others build their text from it, e.g. erCannotImport
// with "Foo" gives "Cannot Import Foo" and erCustomError gives the param unchanged, as does a
// value past the table.
std::string error_text(ErrorType type, std::string_view param) {
    auto i = static_cast<std::size_t>(type);
    if (i < std::size(kErrorTypes) && kErrorTypes[i].text) {
        return kErrorTypes[i].text;
    }
    switch (type) {
    case ErrorType::erCannotImport:
        return "Cannot Import " + std::string(param);
    case ErrorType::erException:
        return "Exception: " + std::string(param);
    default:
        return std::string(param);
    }
}

// Gives "(erNoError, erCannotImport, ..., erCustomError)" in enum order, so each name's position
// matches its ordinal; the separator is added only once out holds more than the opening
// parenthesis.
std::string error_type_declaration() {
    std::string out = "(";
    for (const ErrorTypeInfo& e : kErrorTypes) {
        out += out.size() > 1 ? ", " : "";
        out += e.name;
    }
    return out + ")";
}

std::vector<StackEntry> Machine::snapshot(const SourcePos& pos) const {
    std::vector<StackEntry> out;
    // An unknown or negative file index, or a missing program, gives an empty file name.
    auto file_of = [&](int f) {
        return prog && f >= 0 && static_cast<std::size_t>(f) < prog->files.size()
                   ? prog->files[static_cast<std::size_t>(f)]
                   : std::string();
    };
    SourcePos at = pos;
    for (const CallRecord* it = calls; it; it = it->outer) {
        out.push_back(StackEntry{it->fn->sig.name, file_of(at.file), at.line, at.col});
        at = it->call_pos;
        // Caps the walk at 64 named entries; the final nameless entry is still added after it.
        if (out.size() >= 64) {
            break;
        }
    }
    out.push_back(StackEntry{"", file_of(at.file), at.line, at.col});
    return out;
}

// Walks up the parent chain and uses the first factory found, so a subclass without one gets its
// nearest ancestor's native state; native then points at whatever owned holds.
Value new_object(Machine* m, ClassInfo* cls) {
    auto* inst = new ObjInst;
    Value holder = Value::adopt(inst);
    if (m) {
        m->objects.add(inst);
    }
    inst->cls = cls;
    for (ClassInfo* c = cls; c; c = c->parent) {
        if (c->factory) {
            inst->owned = c->factory();
            break;
        }
    }
    inst->native = inst->owned.get();
    return holder;
}

void raise_error(Machine* m, ErrorType type, std::string param, const SourcePos& pos,
                 const char* class_name) {
    ScriptError e(type, std::move(param));
    e.class_name = class_name;
    locate(m, e, pos);
    throw e;
}

// The first position wins: an error that is already located keeps where it was first raised when
// it passes through outer calls. Without a machine only the position is set.
void locate(Machine* m, ScriptError& e, const SourcePos& pos) {
    if (e.located) {
        return;
    }
    e.located = true;
    e.pos = pos;
    if (m) {
        e.stack = m->snapshot(pos);
    }
}

namespace {
// A max_memory of 0 means no limit. Testing t_value_bytes > max - more, after checking more <=
// max, avoids overflow in the sum: max 1000, 900 in use, more 200 gives 900 > 800, so the limit is
// passed.
bool past_memory_limit(const Limits& limits, std::size_t more) {
    return limits.max_memory != 0 &&
           (more > limits.max_memory || t_value_bytes > limits.max_memory - more);
}
const char* const kMemoryLimitText = "Out of memory: the script's memory limit is reached";
} // namespace

void check_memory(Machine* m, std::size_t more, const SourcePos& pos) {
    if (m && past_memory_limit(m->limits, more)) {
        raise_error(m, ErrorType::erOutOfMemory, kMemoryLimitText, pos);
    }
}

// Unlike the overload above, the error leaves here unlocated, so the position and stack come from
// wherever the host call is located.
void check_memory(const Machine& m, std::size_t more) {
    if (past_memory_limit(m.limits, more)) {
        throw ScriptError(ErrorType::erOutOfMemory, kMemoryLimitText);
    }
}

// Steps are counted only while a step limit is set; with max_steps 3 the fourth tick raises. The
// line hook runs only when the line or file changes, so several statements on one line report
// once. The pulse hook runs every kPulseTicks ticks, and the stop request is checked last.
void Machine::slow_tick(const SourcePos& pos) {
    if (limits.max_steps && ++steps > limits.max_steps) {
        raise_error(this, ErrorType::erCustomError, "Step limit reached", pos);
    }
    if (line_hook && (pos.line != last_line || pos.file != last_file)) {
        last_line = pos.line;
        last_file = pos.file;
        line_hook(prog->files[static_cast<std::size_t>(pos.file)], pos.line);
    }
    if (pulse_hook && ++pulse_ticks >= Engine::kPulseTicks) {
        pulse_ticks = 0;
        pulse_hook();
    }
    if (stop_requested) {
        throw StopSignal{};
    }
}

// The address of a local stands for how deep the C++ stack is; going below stack_limit assumes a
// downward-growing stack. depth is only compared here, never changed.
void Machine::enter_call(const SourcePos& pos) {
    char probe = 0;
    const char* here = &probe;
    if (depth >= limits.max_call_depth || (stack_limit && here < stack_limit)) {
        raise_error(this, ErrorType::erOutOfStackRange, "Out of stack", pos);
    }
}

// ---- Call --------------------------------------------------------------------------

int Call::count() const {
    return static_cast<int>(sig_->params.size());
}

// A var parameter's slot holds a pointer to the caller's variable, so returning what it points at
// makes writes reach the caller; a value parameter is the slot itself.
Value& Call::arg(int i) const {
    std::size_t k = static_cast<std::size_t>(i);
    if (k < sig_->params.size() && sig_->by_ref(k)) {
        return *args_[k].ref;
    }
    return args_[k];
}

std::int64_t Call::integer(int i) const {
    return arg(i).i;
}
double Call::real(int i) const {
    return arg(i).d;
}
std::string_view Call::string(int i) const {
    return str_of(arg(i));
}

ObjInst* Call::object_ref(int i) const {
    return static_cast<ObjInst*>(arg(i).h);
}

HostObject* Call::object(int i) const {
    ObjInst* o = object_ref(i);
    return o && !o->freed ? o->native : nullptr;
}

// Narrows v through wrap_kind to the declared kind of the parameter before storing it.
void Call::set_integer(int i, std::int64_t v) const {
    Kind k = sig_->params[static_cast<std::size_t>(i)].type->kind;
    arg(i).i = wrap_kind(k, v);
}
void Call::set_string(int i, std::string v) const {
    arg(i) = make_str(std::move(v));
}
void Call::set_real(int i, double v) const {
    arg(i).d = v;
}
// Copies at most the string's current length and never grows it, returning the count: 10 bytes
// into a 4-character string copy 4. A nil string copies nothing and gives 0.
std::size_t Call::fill_string(int i, std::string_view bytes) const {
    Value& v = arg(i);
    if (!v.h) {
        return 0;
    }
    // A var argument is the variable's own string; a value argument is the
    // string the caller holds, shared as a library's buffer is.
    std::string& s =
        sig_->by_ref(static_cast<std::size_t>(i)) ? unique_str(v) : static_cast<StrObj*>(v.h)->s;
    const std::size_t n = std::min(bytes.size(), s.size());
    std::memmove(s.data(), bytes.data(), n);
    return n;
}

void Call::result_integer(std::int64_t v) const {
    // Narrows to the routine's declared result kind; without a result type v is stored as is.
    result_->i = sig_->result ? wrap_kind(sig_->result->kind, v) : v;
}
void Call::result_real(double v) const {
    result_->d = v;
}
void Call::result_string(std::string v) const {
    *result_ = make_str(std::move(v));
}
// adopt takes over a reference without adding one, so the incref gives the result its own
// reference and leaves the caller's.
void Call::result_object(ObjInst* obj) const {
    incref(obj);
    *result_ = Value::adopt(obj);
}

ObjectRef Call::new_object(const ClassInfo* cls) const {
    Value v = pascal::new_object(m_, const_cast<ClassInfo*>(cls));
    return ObjectRef(static_cast<ObjInst*>(v.h));
}

// Paired with the decref in the destructor, so an ObjectRef holds exactly one reference while it
// lives.
ObjectRef::ObjectRef(ObjInst* obj) : obj_(obj) {
    incref(obj_);
}

ObjectRef::~ObjectRef() {
    decref(obj_);
}

// The returned Value gets a reference of its own; a null object gives an empty Value.
Value ObjectRef::value() const {
    incref(obj_);
    return obj_ ? Value::adopt(obj_) : Value();
}

// An object the script has freed reports no native state, like Call::object and Call::self.
HostObject* ObjectRef::native() const {
    return obj_ && !obj_->freed ? obj_->native : nullptr;
}

HostObject* Call::self() const {
    return self_ && !self_->freed ? self_->native : nullptr;
}

} // namespace dln::pascal
