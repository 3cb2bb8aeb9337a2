#pragma once
// Types, signatures, classes and symbol tables: what the parser checks against
// and what the host registers.

#include "pascal/engine.h"
#include "pascal/value.h"

#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace dln::pascal {

enum class Kind : std::uint8_t {
    Void,
    Integer, // 32-bit signed
    Cardinal,
    Int64,
    Byte,
    Word,
    ShortInt,
    SmallInt,
    Boolean,
    Char,
    Enum,
    Real,
    String,
    Set,
    Record,
    StaticArray,
    DynArray,
    Class,
    Nil,
    EmptySet, // the literal [] before it meets its target type
    Variant,
    Proc, // a procedural type: the address of a script routine, or nil
};

struct Type;
struct Signature;

struct Field {
    std::string name; // as declared
    Type* type;
};

struct Type {
    Kind kind = Kind::Void;
    std::string name;
    std::vector<std::string> enum_names; // Enum
    Type* elem = nullptr;                // Set base, array element
    std::int64_t low = 0, high = 0;      // StaticArray bounds; Set: its elements' ordinals
    Type* index = nullptr;               // StaticArray index type
    std::vector<Field> fields;           // Record
    ClassInfo* cls = nullptr;            // Class
    std::shared_ptr<Signature> sig;      // Proc
    bool single = false;                 // Real: Single, rounded to single precision when stored
};

inline bool is_integer(const Type* t) {
    switch (t->kind) {
    case Kind::Integer:
    case Kind::Cardinal:
    case Kind::Int64:
    case Kind::Byte:
    case Kind::Word:
    case Kind::ShortInt:
    case Kind::SmallInt:
        return true;
    default:
        return false;
    }
}
inline bool is_ordinal(const Type* t) {
    return is_integer(t) || t->kind == Kind::Boolean || t->kind == Kind::Char ||
           t->kind == Kind::Enum;
}
inline bool is_numeric(const Type* t) {
    return is_integer(t) || t->kind == Kind::Real;
}
// A set that may hold ordinals past 63 is a SetObj bitmap (value.h); smaller
// sets are a bit mask in Value::i, which is also what hosts receive.
inline bool is_big_set(const Type* t) {
    return t->kind == Kind::Set && t->high > 63;
}
// Types whose slots need a fresh object before use.
inline bool needs_init(const Type* t) {
    return t->kind == Kind::Record || t->kind == Kind::StaticArray;
}
std::int64_t ord_low(const Type* t);
std::int64_t ord_high(const Type* t);
// Brings an integer into the range of its type the way a store wraps it.
std::int64_t wrap_to(Kind k, std::int64_t v);
std::string type_name(const Type* t);
// A fresh default value: records and static arrays get their storage.
Value make_default(const Type* t);

enum class ParamMode : std::uint8_t { Value, Const, Var, Out };

struct Param {
    std::string name;
    Type* type;
    ParamMode mode;
    // `B: Integer = 10`: the value an omitted argument takes.
    bool has_default = false;
    Value default_value;
};

struct Signature {
    std::string name;
    std::vector<Param> params;
    Type* result = nullptr; // nullptr: procedure
    bool by_ref(std::size_t i) const {
        return params[i].mode == ParamMode::Var || params[i].mode == ParamMode::Out;
    }
};

struct Stmt;

struct FuncInfo {
    Signature sig;
    Stmt* body = nullptr; // nullptr while only forward-declared
    int frame_size = 1;   // slot 0 holds Result
    std::vector<std::pair<int, Type*>> inits;
    SourcePos pos;
};

struct HostFunc {
    Signature sig;
    HostFunction fn;
};

struct Method {
    Signature sig;
    HostFunction fn;
    bool constructor = false;
};

struct Property {
    std::string name;
    Type* type = nullptr;
    std::vector<Param> index;
    HostFunction getter, setter;
    Signature get_sig, set_sig; // the argument layout the bindings see
};

struct ClassInfo {
    std::string name;
    ClassInfo* parent = nullptr;
    Type* type = nullptr;
    std::unordered_map<std::string, Method> methods; // lower-case names
    std::unordered_map<std::string, Property> props; // lower-case names
    Property* default_prop = nullptr;
    HostFactory factory;

    const Method* find_method(const std::string& lname) const;
    const Property* find_prop(const std::string& lname) const;
    const Property* find_default() const;
    bool derives_from(const ClassInfo* other) const;
};

struct LiveObjects;

// A script object. Free releases the native state; the shell lives while
// references to it remain, so a freed object is an error, never a crash.
struct ObjInst : HeapObj {
    ClassInfo* cls = nullptr;
    std::unique_ptr<HostObject> owned;
    HostObject* native = nullptr;
    bool freed = false;
    // The list of the run that created the object (nullptr once released).
    LiveObjects* live = nullptr;
    ObjInst* live_prev = nullptr;
    ObjInst* live_next = nullptr;

    ObjInst() = default;
    ObjInst(const ObjInst&) = delete;
    ObjInst& operator=(const ObjInst&) = delete;
    ~ObjInst() override;
    // What Free does: the native state goes, the shell stays.
    void release_native();
};

// The objects a run created and that are still alive. A native state may hold
// references to objects (a string list's Objects), so objects can reference
// each other in cycles that reference counts never free (L.AddObject('x', L)).
// When the run ends, release() takes every live object's native state, which
// drops every reference held by a native state and so breaks every cycle; the
// shells then go with their last references. During the run a cycle lives
// until one of its objects is freed, the way an object nobody frees lives on
// in a compiled program.
struct LiveObjects {
    ObjInst* head = nullptr;

    LiveObjects() = default;
    LiveObjects(const LiveObjects&) = delete;
    LiveObjects& operator=(const LiveObjects&) = delete;
    ~LiveObjects() { release(); }
    void add(ObjInst* o);
    void remove(ObjInst* o);
    void release();
};

enum class Intrinsic {
    Length,
    SetLength,
    High,
    Low,
    Inc,
    Dec,
    Ord,
    Chr,
    Succ,
    Pred,
    Include,
    Exclude,
    Copy,
    Delete,
    Insert,
    Pos,
    Format,
    Exit,
    Break,
    Continue,
    Assigned,
    Abs,
    Sqr,
    GetArrayLength,
    SetArrayLength,
    StrGet,
    StrSet,
};
// The names scripts call the intrinsics by, in the order of Intrinsic. The
// parser checks their arguments (parse_intrinsic) and IntrinsicExpr runs them.
inline constexpr const char* kIntrinsicNames[] = {
    "Length",
    "SetLength",
    "High",
    "Low",
    "Inc",
    "Dec",
    "Ord",
    "Chr",
    "Succ",
    "Pred",
    "Include",
    "Exclude",
    "Copy",
    "Delete",
    "Insert",
    "Pos",
    "Format",
    "Exit",
    "Break",
    "Continue",
    "Assigned",
    "Abs",
    "Sqr",
    "GetArrayLength",
    "SetArrayLength",
    "StrGet",
    "StrSet",
};
static_assert(std::size(kIntrinsicNames) == static_cast<std::size_t>(Intrinsic::StrSet) + 1);

struct Symbol {
    enum SymbolKind { Var, Const, TypeName, Func, Host, Intrin } kind = Var;
    Type* type = nullptr;
    int slot = 0;
    bool global = false;
    ParamMode mode = ParamMode::Value;
    Value cval; // Const
    FuncInfo* fn = nullptr;
    HostFunc* host = nullptr;
    Intrinsic intrinsic{};
};

std::string lower(std::string_view s);

// What the host registered: the outermost scope of every compilation.
class Registry {
public:
    Registry();
    Type* new_type(Kind k, std::string name = {});
    Type* builtin(Kind k) const { return builtins_[static_cast<int>(k)]; }
    Symbol* find(const std::string& lname);
    Symbol& add(const std::string& name, Symbol s); // throws DeclarationError on a clash
    HostFunc* new_host() { return &hosts_.emplace_back(); }
    ClassInfo* new_class() { return &classes_.emplace_back(); }
    ClassInfo* find_class(const std::string& lname);

    std::unordered_map<std::string, Symbol> symbols;
    std::vector<std::pair<std::string, Type*>> variables; // host variables, in order
    Type* string_list_type = nullptr;
    ExternalBinder external_binder; // see Engine::set_external_binder

private:
    std::deque<Type> types_;
    std::deque<HostFunc> hosts_;
    std::deque<ClassInfo> classes_;
    std::vector<Type*> builtins_;
};

} // namespace dln::pascal
