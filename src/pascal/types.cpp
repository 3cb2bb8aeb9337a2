/*
 * Implements the type helpers and the host's outermost scope: ordinal ranges, display names and
 * default values of types, member lookups that walk a class's parent chain, the Registry of
 * built-in types, aliases and constants, and the list of live script objects. The Registry
 * constructor must run its kinds table in Kind order, since builtin(k) indexes builtins_ by the
 * enum value. Each ObjInst is linked into its run's LiveObjects by add and unlinked by remove or
 * by its destructor. At the end of a run, release frees every native state before dropping the
 * list's hold on the shells.
 */
#include "pascal/types.h"

#include <cctype>

namespace dln::pascal {

// The cast to unsigned char keeps bytes above 127 from reaching tolower as negative values; symbol
// tables are keyed by this lower-case form.
std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return r;
}

// Kinds not listed here (Cardinal, Byte, Word, Char, Boolean, Enum and the non-ordinal kinds)
// start at 0.
std::int64_t ord_low(const Type* t) {
    switch (t->kind) {
    case Kind::Integer:
        return INT32_MIN;
    case Kind::Int64:
        return INT64_MIN;
    case Kind::ShortInt:
        return -128;
    case Kind::SmallInt:
        return -32768;
    default:
        return 0;
    }
}

std::int64_t ord_high(const Type* t) {
    switch (t->kind) {
    case Kind::Integer:
        return INT32_MAX;
    case Kind::Cardinal:
        return UINT32_MAX;
    case Kind::Int64:
        return INT64_MAX;
    case Kind::Byte:
    case Kind::Char:
        return 255;
    case Kind::Word:
        return 65535;
    case Kind::ShortInt:
        return 127;
    case Kind::SmallInt:
        return 32767;
    case Kind::Boolean:
        return 1;
    case Kind::Enum:
        // An enum's highest ordinal is its name count less one: three names give 2.
        return static_cast<std::int64_t>(t->enum_names.size()) - 1;
    default:
        return 0;
    }
}

// A declared name wins; anonymous types are named from their structure, recursively, e.g.
// array[1..3] of Integer.
std::string type_name(const Type* t) {
    if (!t->name.empty()) {
        return t->name;
    }
    switch (t->kind) {
    case Kind::Void:
        return "no value";
    case Kind::Nil:
        return "nil";
    case Kind::EmptySet:
        return "[]";
    case Kind::Set:
        return t->elem ? "set of " + type_name(t->elem) : "set";
    case Kind::DynArray:
        return "array of " + type_name(t->elem);
    case Kind::StaticArray:
        return "array[" + std::to_string(t->low) + ".." + std::to_string(t->high) + "] of " +
               type_name(t->elem);
    case Kind::Record:
        return "record";
    case Kind::Enum:
        return "enumeration";
    case Kind::Proc:
        // A procedural type reads as function when its signature has a result type.
        return t->sig && t->sig->result ? "function" : "procedure";
    default:
        return "?";
    }
}

// Records and static arrays get a fresh ArrObj, adopted into the Value before it is filled, so the
// Value owns it if filling stops part way.
Value make_default(const Type* t) {
    if (t->kind == Kind::Record) {
        auto* a = new ArrObj;
        Value v = Value::adopt(a);
        a->e.reserve(t->fields.size());
        for (const Field& f : t->fields) {
            // Fields take their slots in declaration order, and nested records and arrays each get
            // their own object.
            a->e.push_back(make_default(f.type));
        }
        return v;
    }
    if (t->kind == Kind::StaticArray) {
        auto* a = new ArrObj;
        Value v = Value::adopt(a);
        // The element count comes from the bounds: array[1..3] gives 3.
        std::size_t n = static_cast<std::size_t>(t->high - t->low + 1);
        if (needs_init(t->elem)) {
            a->e.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                a->e.push_back(make_default(t->elem));
            }
        } else {
            // Plain elements are zero Values from resize; elements of reference kinds are then
            // flagged managed with a null pointer, the nil form of those kinds.
            a->e.resize(n);
            if (t->elem->kind == Kind::String || t->elem->kind == Kind::DynArray ||
                t->elem->kind == Kind::Class || t->elem->kind == Kind::Variant ||
                is_big_set(t->elem)) {
                for (Value& x : a->e) {
                    x.managed = true;
                }
            }
        }
        return v;
    }
    Value v;
    // A small set stays unmanaged: its value is a bit mask in i, and zero is the empty set.
    if (t->kind == Kind::String || t->kind == Kind::DynArray || t->kind == Kind::Class ||
        t->kind == Kind::Variant || is_big_set(t)) {
        v.managed = true; // nil
    }
    return v;
}

// Searches this class, then each parent; the nearest definition wins, so a descendant's method
// hides a parent's of the same name. The name must already be lower-case.
const Method* ClassInfo::find_method(const std::string& lname) const {
    for (const ClassInfo* c = this; c; c = c->parent) {
        auto it = c->methods.find(lname);
        if (it != c->methods.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

const Property* ClassInfo::find_prop(const std::string& lname) const {
    for (const ClassInfo* c = this; c; c = c->parent) {
        auto it = c->props.find(lname);
        if (it != c->props.end()) {
            return &it->second;
        }
    }
    return nullptr;
}

// Returns the default property of the nearest class that has one.
const Property* ClassInfo::find_default() const {
    for (const ClassInfo* c = this; c; c = c->parent) {
        if (c->default_prop) {
            return c->default_prop;
        }
    }
    return nullptr;
}

// A class counts as deriving from itself.
bool ClassInfo::derives_from(const ClassInfo* other) const {
    for (const ClassInfo* c = this; c; c = c->parent) {
        if (c == other) {
            return true;
        }
    }
    return false;
}

Registry::Registry() {
    // Entries follow the order of Kind, since builtin(k) indexes builtins_ by the enum value;
    // kinds with an empty name are named by type_name from their structure.
    static const std::pair<Kind, const char*> kinds[] = {
        {Kind::Void, ""},
        {Kind::Integer, "Integer"},
        {Kind::Cardinal, "Cardinal"},
        {Kind::Int64, "Int64"},
        {Kind::Byte, "Byte"},
        {Kind::Word, "Word"},
        {Kind::ShortInt, "ShortInt"},
        {Kind::SmallInt, "SmallInt"},
        {Kind::Boolean, "Boolean"},
        {Kind::Char, "Char"},
        {Kind::Enum, ""},
        {Kind::Real, "Double"},
        {Kind::String, "string"},
        {Kind::Set, ""},
        {Kind::Record, ""},
        {Kind::StaticArray, ""},
        {Kind::DynArray, ""},
        {Kind::Class, ""},
        {Kind::Nil, "nil"},
        {Kind::EmptySet, ""},
        {Kind::Variant, "Variant"},
        {Kind::Proc, ""},
    };
    for (const auto& [k, n] : kinds) {
        builtins_.push_back(new_type(k, n));
    }
    // Writes straight into symbols rather than through add, so several names can map to one
    // built-in type without a duplicate-identifier error.
    auto type_alias = [&](const char* name, Kind k) {
        Symbol s;
        s.kind = Symbol::TypeName;
        s.type = builtin(k);
        symbols[lower(name)] = s;
    };
    type_alias("Integer", Kind::Integer);
    type_alias("LongInt", Kind::Integer);
    type_alias("Cardinal", Kind::Cardinal);
    type_alias("LongWord", Kind::Cardinal);
    type_alias("DWord", Kind::Cardinal);
    type_alias("Int64", Kind::Int64);
    type_alias("Byte", Kind::Byte);
    type_alias("Word", Kind::Word);
    type_alias("ShortInt", Kind::ShortInt);
    type_alias("SmallInt", Kind::SmallInt);
    type_alias("Boolean", Kind::Boolean);
    type_alias("Char", Kind::Char);
    type_alias("AnsiChar", Kind::Char);
    type_alias("Double", Kind::Real);
    type_alias("Real", Kind::Real);
    Symbol single;
    single.kind = Symbol::TypeName;
    // Single is its own Real type carrying the single flag, not an alias of Double, so a store
    // rounds it to single precision.
    single.type = new_type(Kind::Real, "Single");
    single.type->single = true;
    symbols["single"] = single;
    // An address a library routine hands out or takes, held as a 64-bit
    // integer: scripts pass it on, they never dereference it.
    Symbol pointer;
    pointer.kind = Symbol::TypeName;
    // Pointer is likewise a distinct Int64 type that carries its own name.
    pointer.type = new_type(Kind::Int64, "Pointer");
    symbols["pointer"] = pointer;
    type_alias("Extended", Kind::Real);
    type_alias("Currency", Kind::Real);
    type_alias("TDateTime", Kind::Real);
    type_alias("string", Kind::String);
    type_alias("AnsiString", Kind::String);
    type_alias("WideString", Kind::String);
    type_alias("UnicodeString", Kind::String);
    type_alias("PChar", Kind::String);
    type_alias("Variant", Kind::Variant);
    type_alias("OleVariant", Kind::Variant);
    Symbol t;
    t.kind = Symbol::Const;
    t.type = builtin(Kind::Boolean);
    // true and false are Boolean constants with ordinals 1 and 0.
    t.cval = Value::integer(1);
    symbols["true"] = t;
    t.cval = Value::integer(0);
    symbols["false"] = t;
}

Type* Registry::new_type(Kind k, std::string name) {
    // Types live in a deque, so the pointers handed out stay valid as later types are appended.
    Type& t = types_.emplace_back();
    t.kind = k;
    t.name = std::move(name);
    return &t;
}

// Expects a name that is already lower-case; add is where names get lowered.
Symbol* Registry::find(const std::string& lname) {
    auto it = symbols.find(lname);
    return it == symbols.end() ? nullptr : &it->second;
}

// The clash check uses the lower-case name, while the message repeats the name as written.
Symbol& Registry::add(const std::string& name, Symbol s) {
    std::string l = lower(name);
    if (symbols.count(l)) {
        throw DeclarationError("Duplicate identifier '" + name + "'");
    }
    return symbols[l] = std::move(s);
}

// An object still in a run's list unlinks itself when its last reference goes.
ObjInst::~ObjInst() {
    if (live) {
        live->remove(this);
    }
}

// The native pointer is cleared before the owned state is destroyed; that destruction may drop
// references to other objects.
void ObjInst::release_native() {
    freed = true;
    native = nullptr;
    owned.reset();
}

// Links the object in at the front.
void LiveObjects::add(ObjInst* o) {
    o->live = this;
    o->live_prev = nullptr;
    o->live_next = head;
    if (head) {
        head->live_prev = o;
    }
    head = o;
}

// Unlinks in constant time, moving head when o is first, and clears o's links so it counts as
// outside any list.
void LiveObjects::remove(ObjInst* o) {
    if (o->live_prev) {
        o->live_prev->live_next = o->live_next;
    } else {
        head = o->live_next;
    }
    if (o->live_next) {
        o->live_next->live_prev = o->live_prev;
    }
    o->live = nullptr;
    o->live_prev = o->live_next = nullptr;
}

void LiveObjects::release() {
    // Hold every object first, so that no native state's destruction can
    // delete an object of the list while it is walked.
    for (ObjInst* o = head; o; o = o->live_next) {
        incref(o);
    }
    // Each native state goes while every object is still held by the first pass.
    for (ObjInst* o = head; o; o = o->live_next) {
        o->release_native();
    }
    // The list is detached and each object's links cleared before its reference drops, so a
    // destructor run by that drop finds live null and leaves the list alone; next is read first
    // because o may be deleted.
    ObjInst* o = head;
    head = nullptr;
    while (o) {
        ObjInst* next = o->live_next;
        o->live = nullptr;
        o->live_prev = o->live_next = nullptr;
        decref(o);
        o = next;
    }
}

// Only a type name whose type is a class resolves; a variable or constant of that name gives
// nullptr.
ClassInfo* Registry::find_class(const std::string& lname) {
    Symbol* s = find(lname);
    return s && s->kind == Symbol::TypeName && s->type->kind == Kind::Class ? s->type->cls
                                                                            : nullptr;
}

} // namespace dln::pascal
