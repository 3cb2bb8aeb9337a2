#pragma once
// The compiled form: a tree of typed nodes. The parser resolves every name to a
// slot, an object or a function and picks a node specialised for the operand
// types, so the machine never looks up a name or tests a type while running.
// Integer expressions answer eval_int, reals eval_real, everything else eval.

#include "format/format.h"
#include "pascal/machine.h"
#include "pascal/variants.h"

#include <cstring>
#include <string>
#include <vector>

namespace dln::pascal {

struct Node {
    SourcePos pos;
    virtual ~Node() = default;
    virtual const char* name() const = 0;
    virtual std::string detail() const { return {}; }
    virtual std::vector<const Node*> kids() const { return {}; }
};

#define DLN_NODE(text)                                                                             \
    const char* name() const override {                                                            \
        return text;                                                                               \
    }
#define DLN_KIDS(...)                                                                              \
    std::vector<const Node*> kids() const override {                                               \
        return {__VA_ARGS__};                                                                      \
    }

struct Expr : Node {
    Type* type = nullptr;
    virtual std::int64_t eval_int(Frame& f) { return eval(f).i; }
    virtual double eval_real(Frame& f) { return static_cast<double>(eval_int(f)); }
    virtual Value eval(Frame& f) { return Value::integer(eval_int(f)); }
    // The variable's slot for writing: records and static arrays on the way are
    // made private first. nullptr when the expression is not a variable.
    virtual Value* ref(Frame&) { return nullptr; }
    // ref() for a var argument: keep receives a reference to the array or
    // record that holds the slot, so the slot outlives anything the callee
    // does to that container.
    virtual Value* ref_keep(Frame& f, Value& keep) {
        (void)keep;
        return ref(f);
    }
    // The slot for reading only (no copy on write).
    virtual const Value* cref(Frame& f) { return ref(f); }
    virtual bool is_lvalue() const { return false; }
    virtual bool is_const() const { return false; }
};

enum class Flow : std::uint8_t { Normal, Break, Continue, Exit };

struct Stmt : Node {
    Flow run(Frame& f) {
        if (f.m->checks) {
            f.m->slow_tick(pos);
        }
        return exec(f);
    }
    virtual Flow exec(Frame& f) = 0;
};

inline std::int64_t wrap_kind(Kind k, std::int64_t v) {
    switch (k) {
    case Kind::Integer:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    case Kind::Cardinal:
        return static_cast<std::uint32_t>(v);
    case Kind::Byte:
    case Kind::Char:
        return static_cast<std::uint8_t>(v);
    case Kind::Word:
        return static_cast<std::uint16_t>(v);
    case Kind::ShortInt:
        return static_cast<std::int8_t>(static_cast<std::uint8_t>(v));
    case Kind::SmallInt:
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    default:
        return v;
    }
}

// ---- constants and variables ----------------------------------------------------

struct ConstExpr : Expr {
    DLN_NODE("const")
    Value v;
    std::string detail() const override;
    std::int64_t eval_int(Frame&) override { return v.i; }
    double eval_real(Frame&) override { return v.d; }
    Value eval(Frame&) override { return v; }
    bool is_const() const override { return true; }
};

struct LocalVar : Expr {
    DLN_NODE("local")
    int slot;
    explicit LocalVar(int s) : slot(s) {}
    std::string detail() const override { return std::to_string(slot); }
    std::int64_t eval_int(Frame& f) override { return f.locals[slot].i; }
    double eval_real(Frame& f) override { return f.locals[slot].d; }
    Value eval(Frame& f) override { return f.locals[slot]; }
    Value* ref(Frame& f) override { return &f.locals[slot]; }
    bool is_lvalue() const override { return true; }
};

struct GlobalVar : Expr {
    DLN_NODE("global")
    int slot;
    explicit GlobalVar(int s) : slot(s) {}
    std::string detail() const override { return std::to_string(slot); }
    std::int64_t eval_int(Frame& f) override { return f.globals[slot].i; }
    double eval_real(Frame& f) override { return f.globals[slot].d; }
    Value eval(Frame& f) override { return f.globals[slot]; }
    Value* ref(Frame& f) override { return &f.globals[slot]; }
    bool is_lvalue() const override { return true; }
};

// A var/out parameter: the slot holds the caller variable's address.
struct RefParam : Expr {
    DLN_NODE("varparam")
    int slot;
    explicit RefParam(int s) : slot(s) {}
    std::string detail() const override { return std::to_string(slot); }
    std::int64_t eval_int(Frame& f) override { return f.locals[slot].ref->i; }
    double eval_real(Frame& f) override { return f.locals[slot].ref->d; }
    Value eval(Frame& f) override { return *f.locals[slot].ref; }
    Value* ref(Frame& f) override { return f.locals[slot].ref; }
    bool is_lvalue() const override { return true; }
};

struct FieldAccess : Expr {
    DLN_NODE("field")
    Expr* base;
    int index;
    FieldAccess(Expr* b, int i) : base(b), index(i) {}
    std::string detail() const override { return std::to_string(index); }
    DLN_KIDS(base)
    const Value* cref(Frame& f) override {
        const Value* b = base->cref(f);
        return b ? &arr_of(*b)->e[index] : nullptr;
    }
    Value eval(Frame& f) override {
        if (const Value* b = base->cref(f)) {
            return arr_of(*b)->e[index];
        }
        Value tmp = base->eval(f);
        return arr_of(tmp)->e[index];
    }
    std::int64_t eval_int(Frame& f) override { return eval(f).i; }
    double eval_real(Frame& f) override { return eval(f).d; }
    Value* ref(Frame& f) override {
        Value* b = base->ref(f);
        return b ? &unique_arr(*b)->e[index] : nullptr;
    }
    Value* ref_keep(Frame& f, Value& keep) override {
        Value* b = base->ref_keep(f, keep);
        ArrObj* a = unique_arr(*b);
        hold_container(keep, *b, true);
        return &a->e[index];
    }
    bool is_lvalue() const override { return base->is_lvalue(); }
};

// Static arrays (copy on write) and dynamic arrays (shared).
struct ArrayIndex : Expr {
    DLN_NODE("index")
    Expr* base;
    Expr* idx;
    std::int64_t low;
    bool dynamic;
    ArrayIndex(Expr* b, Expr* i, std::int64_t lo, bool dyn)
        : base(b), idx(i), low(lo), dynamic(dyn) {}
    std::string detail() const override {
        return (dynamic ? "dynamic" : "static low=" + std::to_string(low));
    }
    DLN_KIDS(base, idx)
    Value& at(Frame& f, const Value& b, std::int64_t i) {
        ArrObj* a = arr_of(b);
        std::int64_t n = a ? static_cast<std::int64_t>(a->e.size()) : 0;
        std::int64_t k = i - low;
        if (k < 0 || k >= n) {
            out_of_range(f, k, n);
        }
        return a->e[static_cast<std::size_t>(k)];
    }
    [[noreturn]] void out_of_range(Frame& f, std::int64_t k, std::int64_t n);
    const Value* cref(Frame& f) override {
        const Value* b = base->cref(f);
        if (!b) {
            return nullptr;
        }
        std::int64_t i = idx->eval_int(f);
        b = base->cref(f); // the index may have run code that moved things
        return &at(f, *b, i);
    }
    Value eval(Frame& f) override {
        std::int64_t i = idx->eval_int(f);
        if (const Value* b = base->cref(f)) {
            return at(f, *b, i);
        }
        Value tmp = base->eval(f);
        return at(f, tmp, i);
    }
    std::int64_t eval_int(Frame& f) override {
        std::int64_t i = idx->eval_int(f);
        if (const Value* b = base->cref(f)) {
            return at(f, *b, i).i;
        }
        Value tmp = base->eval(f);
        return at(f, tmp, i).i;
    }
    double eval_real(Frame& f) override { return eval(f).d; }
    Value* ref(Frame& f) override {
        std::int64_t i = idx->eval_int(f);
        Value* b = base->ref(f);
        if (!b) {
            return nullptr;
        }
        if (!dynamic) {
            unique_arr(*b);
        }
        return &at(f, *b, i);
    }
    Value* ref_keep(Frame& f, Value& keep) override {
        std::int64_t i = idx->eval_int(f);
        Value* b = base->ref_keep(f, keep);
        if (!dynamic) {
            unique_arr(*b);
        }
        Value* slot = &at(f, *b, i);
        hold_container(keep, *b, !dynamic);
        return slot;
    }
    bool is_lvalue() const override { return base->is_lvalue(); }
};

// S[i] of a string: a Char.
struct StrIndex : Expr {
    DLN_NODE("strindex")
    Expr* base;
    Expr* idx;
    StrIndex(Expr* b, Expr* i) : base(b), idx(i) {}
    DLN_KIDS(base, idx)
    std::int64_t eval_int(Frame& f) override;
};

// ---- conversions -----------------------------------------------------------------

struct WrapInt : Expr {
    DLN_NODE("wrap")
    Expr* e;
    Kind k;
    WrapInt(Expr* x, Kind kind) : e(x), k(kind) {}
    DLN_KIDS(e)
    std::int64_t eval_int(Frame& f) override { return wrap_kind(k, e->eval_int(f)); }
};

struct IntToReal : Expr {
    DLN_NODE("toreal")
    Expr* e;
    explicit IntToReal(Expr* x) : e(x) {}
    DLN_KIDS(e)
    double eval_real(Frame& f) override { return static_cast<double>(e->eval_int(f)); }
    Value eval(Frame& f) override { return Value::real(eval_real(f)); }
};

struct CharToStr : Expr {
    DLN_NODE("chartostr")
    Expr* e;
    explicit CharToStr(Expr* x) : e(x) {}
    DLN_KIDS(e)
    Value eval(Frame& f) override {
        return make_str(std::string(1, static_cast<char>(e->eval_int(f))));
    }
};

// TStrings(x) on a variable: same reference, another static type.
struct ClassCast : Expr {
    DLN_NODE("classcast")
    Expr* e;
    explicit ClassCast(Expr* x) : e(x) {}
    DLN_KIDS(e)
    Value eval(Frame& f) override { return e->eval(f); }
};

// `obj is TClass` (a Boolean; False for nil) and `obj as TClass` (the object,
// or an error when it is of another class; nil stays nil).
struct ClassTest : Expr {
    DLN_NODE("classtest")
    Expr* e;
    const ClassInfo* cls;
    bool cast;
    ClassTest(Expr* x, const ClassInfo* c, bool as) : e(x), cls(c), cast(as) {}
    std::string detail() const override;
    DLN_KIDS(e)
    std::int64_t eval_int(Frame& f) override;
    Value eval(Frame& f) override;
};

// ---- operators -------------------------------------------------------------------

enum class Op : std::uint8_t {
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    And,
    Or,
    Xor,
    Shl,
    Shr,
    AndNot,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    SubsetLe,
    SubsetGe,
};
const char* op_name(Op op);

// Whether a three-way comparison's result c (<0, 0, >0) satisfies op (Eq .. Ge).
inline bool compare_holds(Op op, int c) {
    switch (op) {
    case Op::Eq:
        return c == 0;
    case Op::Ne:
        return c != 0;
    case Op::Lt:
        return c < 0;
    case Op::Le:
        return c <= 0;
    case Op::Gt:
        return c > 0;
    default:
        return c >= 0;
    }
}

struct IntBinary : Expr {
    DLN_NODE("int")
    Expr* l;
    Expr* r;
    Op op;
    Kind k; // the result type: Integer, Cardinal or Int64
    IntBinary(Op o, Kind kind, Expr* a, Expr* b) : l(a), r(b), op(o), k(kind) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(l, r)
    std::int64_t eval_int(Frame& f) override;
    [[noreturn]] void divide_by_zero(Frame& f);
};

// The same operation specialised for its operator and result type, so the
// machine runs straight-line code for it.
template <Op O, Kind K> struct IntBinaryT final : IntBinary {
    using IntBinary::IntBinary;
    std::int64_t eval_int(Frame& f) override {
        std::int64_t a = l->eval_int(f);
        std::int64_t b = r->eval_int(f);
        std::uint64_t ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
        std::int64_t v;
        if constexpr (O == Op::Add) {
            v = static_cast<std::int64_t>(ua + ub);
        } else if constexpr (O == Op::Sub) {
            v = static_cast<std::int64_t>(ua - ub);
        } else if constexpr (O == Op::Mul) {
            v = static_cast<std::int64_t>(ua * ub);
        } else if constexpr (O == Op::Div || O == Op::Mod) {
            if (b == 0) {
                divide_by_zero(f);
            }
            if (b == -1) {
                v = O == Op::Div ? static_cast<std::int64_t>(0 - ua) : 0;
            } else {
                v = O == Op::Div ? a / b : a % b;
            }
        } else if constexpr (O == Op::And) {
            v = a & b;
        } else if constexpr (O == Op::Or) {
            v = a | b;
        } else if constexpr (O == Op::Xor) {
            v = a ^ b;
        } else if constexpr (O == Op::AndNot) {
            v = a & ~b;
        } else if constexpr (O == Op::Shl) {
            v = K == Kind::Int64
                    ? static_cast<std::int64_t>(ua << (b & 63))
                    : static_cast<std::int64_t>(static_cast<std::uint32_t>(ua) << (b & 31));
        } else {
            v = K == Kind::Int64
                    ? static_cast<std::int64_t>(ua >> (b & 63))
                    : static_cast<std::int64_t>(static_cast<std::uint32_t>(ua) >> (b & 31));
        }
        if constexpr (K == Kind::Integer) {
            return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
        } else if constexpr (K == Kind::Cardinal) {
            return static_cast<std::uint32_t>(v);
        } else {
            return v;
        }
    }
};

std::unique_ptr<IntBinary> make_int_binary(Op op, Kind k, Expr* l, Expr* r);

// Integer add/sub/compare specialised for the hot shapes: a local with a
// local or a constant.
template <Op O> struct IntLocalConst : Expr {
    const char* name() const override { return "int.localconst"; }
    int slot;
    std::int64_t c;
    Kind k;
    IntLocalConst(int s, std::int64_t v, Kind kind) : slot(s), c(v), k(kind) {}
    std::string detail() const override {
        return std::string(op_name(O)) + " local " + std::to_string(slot) + ", " +
               std::to_string(c);
    }
    std::int64_t eval_int(Frame& f) override {
        std::int64_t a = f.locals[slot].i;
        if constexpr (O == Op::Add) {
            return wrap_kind(k, static_cast<std::int64_t>(static_cast<std::uint64_t>(a) +
                                                          static_cast<std::uint64_t>(c)));
        } else if constexpr (O == Op::Sub) {
            return wrap_kind(k, static_cast<std::int64_t>(static_cast<std::uint64_t>(a) -
                                                          static_cast<std::uint64_t>(c)));
        } else if constexpr (O == Op::Lt) {
            return a < c;
        } else if constexpr (O == Op::Le) {
            return a <= c;
        } else if constexpr (O == Op::Gt) {
            return a > c;
        } else if constexpr (O == Op::Ge) {
            return a >= c;
        } else if constexpr (O == Op::Eq) {
            return a == c;
        } else {
            return a != c;
        }
    }
};

struct IntCompare : Expr {
    DLN_NODE("intcmp")
    Expr* l;
    Expr* r;
    Op op;
    IntCompare(Op o, Expr* a, Expr* b) : l(a), r(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(l, r)
    std::int64_t eval_int(Frame& f) override {
        std::int64_t a = l->eval_int(f), b = r->eval_int(f);
        switch (op) {
        case Op::Eq:
            return a == b;
        case Op::Ne:
            return a != b;
        case Op::Lt:
            return a < b;
        case Op::Le:
            return a <= b;
        case Op::Gt:
            return a > b;
        case Op::Ge:
            return a >= b;
        case Op::SubsetLe:
            return (a & ~b) == 0;
        case Op::SubsetGe:
            return (b & ~a) == 0;
        default:
            return 0;
        }
    }
};

struct RealBinary : Expr {
    DLN_NODE("real")
    Expr* l;
    Expr* r;
    Op op;
    RealBinary(Op o, Expr* a, Expr* b) : l(a), r(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(l, r)
    double eval_real(Frame& f) override;
    Value eval(Frame& f) override { return Value::real(eval_real(f)); }
};

struct RealCompare : Expr {
    DLN_NODE("realcmp")
    Expr* l;
    Expr* r;
    Op op;
    RealCompare(Op o, Expr* a, Expr* b) : l(a), r(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(l, r)
    std::int64_t eval_int(Frame& f) override {
        double a = l->eval_real(f), b = r->eval_real(f);
        switch (op) {
        case Op::Eq:
            return a == b;
        case Op::Ne:
            return a != b;
        case Op::Lt:
            return a < b;
        case Op::Le:
            return a <= b;
        case Op::Gt:
            return a > b;
        default:
            return a >= b;
        }
    }
};

struct StrCompare : Expr {
    DLN_NODE("strcmp")
    Expr* l;
    Expr* r;
    Op op;
    StrCompare(Op o, Expr* a, Expr* b) : l(a), r(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(l, r)
    std::int64_t eval_int(Frame& f) override {
        Value a = l->eval(f), b = r->eval(f);
        return compare_holds(op, str_of(a).compare(str_of(b)));
    }
};

struct StrConcat : Expr {
    DLN_NODE("concat")
    Expr* l;
    Expr* r;
    StrConcat(Expr* a, Expr* b) : l(a), r(b) {}
    DLN_KIDS(l, r)
    Value eval(Frame& f) override;
};

struct Unary : Expr {
    DLN_NODE("unary")
    Expr* e;
    enum U { NegInt, NegReal, NotBits, NotBool, ToSingle } u;
    Kind k;
    Unary(U which, Kind kind, Expr* x) : e(x), u(which), k(kind) {}
    std::string detail() const override;
    DLN_KIDS(e)
    std::int64_t eval_int(Frame& f) override {
        std::int64_t v = e->eval_int(f);
        switch (u) {
        case NegInt:
            return wrap_kind(k, static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v)));
        case NotBits:
            return wrap_kind(k, ~v);
        default:
            return v ? 0 : 1;
        }
    }
    double eval_real(Frame& f) override {
        switch (u) {
        case NegReal:
            return -e->eval_real(f);
        case ToSingle:
            return static_cast<double>(static_cast<float>(e->eval_real(f)));
        default:
            return static_cast<double>(eval_int(f));
        }
    }
    Value eval(Frame& f) override {
        return u == NegReal || u == ToSingle ? Value::real(eval_real(f))
                                             : Value::integer(eval_int(f));
    }
};

// ---- variants ----------------------------------------------------------------------

// Runs a variant operation, giving its errors this node's position.
template <class F> auto at_pos(Frame& f, const SourcePos& pos, F&& op) -> decltype(op()) {
    try {
        return op();
    } catch (ScriptError& e) {
        locate(f.m, e, pos);
        throw;
    }
}

struct ToVariant : Expr {
    DLN_NODE("tovariant")
    Expr* e;
    VarTag tag;
    ToVariant(Expr* x, VarTag t) : e(x), tag(t) {}
    DLN_KIDS(e)
    Value eval(Frame& f) override {
        switch (tag) {
        case VarTag::Real:
            return make_variant(tag, Value::real(e->eval_real(f)));
        case VarTag::String:
            return make_variant(tag, e->eval(f));
        default:
            return make_variant(tag, Value::integer(e->eval_int(f)));
        }
    }
};

// A variant read as a typed value; k is the target's kind.
struct FromVariant : Expr {
    DLN_NODE("fromvariant")
    Expr* e;
    Kind k;
    FromVariant(Expr* x, Kind kind) : e(x), k(kind) {}
    DLN_KIDS(e)
    std::int64_t eval_int(Frame& f) override {
        Value v = e->eval(f);
        return at_pos(f, pos, [&]() -> std::int64_t {
            if (k == Kind::Boolean) {
                return var_to_bool(v) ? 1 : 0;
            }
            if (k == Kind::Char) {
                std::string s = var_to_string(v);
                return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
            }
            return wrap_kind(k, var_to_int(v));
        });
    }
    double eval_real(Frame& f) override {
        Value v = e->eval(f);
        return at_pos(f, pos, [&] { return var_to_real(v); });
    }
    Value eval(Frame& f) override {
        if (k == Kind::Real) {
            return Value::real(eval_real(f));
        }
        if (k == Kind::String) {
            Value v = e->eval(f);
            return at_pos(f, pos, [&] { return make_str(var_to_string(v)); });
        }
        return Value::integer(eval_int(f));
    }
};

struct VarBinary : Expr {
    DLN_NODE("variant.op")
    Expr* l;
    Expr* r;
    Op op;
    bool slash;
    VarBinary(Op o, Expr* a, Expr* b, bool sl) : l(a), r(b), op(o), slash(sl) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(l, r)
    Value eval(Frame& f) override {
        Value a = l->eval(f);
        Value b = r->eval(f);
        return at_pos(f, pos, [&] { return var_arith(op, a, b, slash); });
    }
};

struct VarCompare : Expr {
    DLN_NODE("variant.cmp")
    Expr* l;
    Expr* r;
    Op op;
    VarCompare(Op o, Expr* a, Expr* b) : l(a), r(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(l, r)
    std::int64_t eval_int(Frame& f) override {
        Value a = l->eval(f);
        Value b = r->eval(f);
        return at_pos(f, pos, [&] { return var_compare(op, a, b) ? 1 : 0; });
    }
};

struct VarUnary : Expr {
    DLN_NODE("variant.unary")
    Expr* e;
    bool negate; // else: not
    VarUnary(Expr* x, bool neg) : e(x), negate(neg) {}
    DLN_KIDS(e)
    Value eval(Frame& f) override {
        Value v = e->eval(f);
        return at_pos(f, pos, [&] { return negate ? var_negate(v) : var_not(v); });
    }
};

// x in S, S a bit mask.
struct SetIn : Expr {
    DLN_NODE("in")
    Expr* e;
    Expr* set;
    SetIn(Expr* x, Expr* s) : e(x), set(s) {}
    DLN_KIDS(e, set)
    std::int64_t eval_int(Frame& f) override {
        std::int64_t v = e->eval_int(f);
        std::uint64_t s = static_cast<std::uint64_t>(set->eval_int(f));
        return v >= 0 && v < 64 && ((s >> v) & 1);
    }
};

// x in [a, b..c] written out: no set is built, so any ordinal range works.
struct InList : Expr {
    DLN_NODE("inlist")
    Expr* e;
    std::vector<std::pair<Expr*, Expr*>> items; // second == nullptr: a single value
    std::vector<const Node*> kids() const override;
    std::int64_t eval_int(Frame& f) override {
        std::int64_t v = e->eval_int(f);
        for (auto& [lo, hi] : items) {
            std::int64_t a = lo->eval_int(f);
            if (hi ? (v >= a && v <= hi->eval_int(f)) : v == a) {
                return 1;
            }
        }
        return 0;
    }
};

// [a, b..c]: a bit mask, or a SetObj when big (the parser keeps big in step
// with the type it gives the literal).
struct SetBuild : Expr {
    DLN_NODE("set")
    std::vector<std::pair<Expr*, Expr*>> items;
    bool big = false;
    std::string detail() const override { return big ? "big" : ""; }
    std::vector<const Node*> kids() const override;
    std::int64_t eval_int(Frame& f) override;
    Value eval(Frame& f) override;
    // Sets the bits of the items in w, raising for ordinals outside 0..limit.
    void fill(Frame& f, std::uint64_t* w, std::int64_t limit);
};

// x in S, S a SetObj.
struct BigSetIn : Expr {
    DLN_NODE("in.big")
    Expr* e;
    Expr* set;
    BigSetIn(Expr* x, Expr* s) : e(x), set(s) {}
    DLN_KIDS(e, set)
    std::int64_t eval_int(Frame& f) override {
        std::int64_t v = e->eval_int(f);
        if (const Value* s = set->cref(f)) {
            return set_has(*s, v);
        }
        return set_has(set->eval(f), v);
    }
};

// S + T (Or), S - T (AndNot), S * T (And) on SetObj sets.
struct BigSetBinary : Expr {
    DLN_NODE("set.big")
    Expr* l;
    Expr* r;
    Op op;
    BigSetBinary(Op o, Expr* a, Expr* b) : l(a), r(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(l, r)
    Value eval(Frame& f) override;
};

// =, <>, <= (subset), >= (superset) on SetObj sets.
struct BigSetCompare : Expr {
    DLN_NODE("setcmp.big")
    Expr* l;
    Expr* r;
    Op op;
    BigSetCompare(Op o, Expr* a, Expr* b) : l(a), r(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(l, r)
    std::int64_t eval_int(Frame& f) override;
};

// A set between its two forms, where a set type meets a compatible one of the
// other form (set of 0..10 and set of 0..200). Narrowing a set that holds an
// ordinal past 63 is an error, never a silent loss.
struct SetResize : Expr {
    DLN_NODE("setresize")
    Expr* e;
    bool widen;
    SetResize(Expr* x, bool to_big) : e(x), widen(to_big) {}
    std::string detail() const override { return widen ? "widen" : "narrow"; }
    DLN_KIDS(e)
    std::int64_t eval_int(Frame& f) override;
    Value eval(Frame& f) override;
};

// [a, b, c] for an `array of` parameter.
struct ArrayBuild : Expr {
    DLN_NODE("array")
    std::vector<Expr*> items;
    std::vector<const Node*> kids() const override;
    Value eval(Frame& f) override {
        auto* a = new ArrObj;
        Value r = Value::adopt(a);
        a->e.reserve(items.size());
        for (Expr* x : items) {
            a->e.push_back(x->eval(f));
        }
        return r;
    }
};

// ---- calls -----------------------------------------------------------------------

struct ScriptCall : Expr {
    DLN_NODE("call")
    FuncInfo* fn;
    std::vector<Expr*> args;
    // How each argument reaches its slot, decided once from the parameter types.
    enum class Pass : std::uint8_t { Managed, Int, Real, Ref };
    std::vector<Pass> pass;
    bool has_refs = false;
    void plan();
    void plan(const Signature& sig);
    std::string detail() const override { return fn->sig.name; }
    std::vector<const Node*> kids() const override;
    Value eval(Frame& f) override;
    std::int64_t eval_int(Frame& f) override;
    double eval_real(Frame& f) override { return eval(f).d; }
    template <class R, class Get> R invoke(Frame& f, FuncInfo* callee, Get get);
};

// A call through a procedural value: the routine is known only while running,
// its signature matches the type's.
struct ProcCall : ScriptCall {
    DLN_NODE("call.indirect")
    Expr* target;
    explicit ProcCall(Expr* t) : target(t) { fn = nullptr; }
    std::string detail() const override { return {}; }
    std::vector<const Node*> kids() const override;
    Value eval(Frame& f) override;
    std::int64_t eval_int(Frame& f) override;
    FuncInfo* callee(Frame& f);
};

struct HostCall : Expr {
    DLN_NODE("hostcall")
    HostFunc* fn;
    std::vector<Expr*> args;
    std::string detail() const override { return fn->sig.name; }
    std::vector<const Node*> kids() const override;
    Value eval(Frame& f) override;
    double eval_real(Frame& f) override { return eval(f).d; }
};

// A method, a property read or write, or a constructor of a host class.
struct MethodCall : Expr {
    DLN_NODE("method")
    Expr* obj = nullptr; // nullptr: a constructor
    ClassInfo* cls = nullptr;
    const Signature* sig = nullptr;
    const HostFunction* fn = nullptr;
    const Property* prop = nullptr; // a property read: `:=` turns it into the setter
    bool nil_ok = false;            // Free on nil does nothing
    std::vector<Expr*> args;
    std::string label;
    std::string detail() const override { return label; }
    std::vector<const Node*> kids() const override;
    Value eval(Frame& f) override;
    double eval_real(Frame& f) override { return eval(f).d; }
};

// ---- statements ------------------------------------------------------------------

struct Block : Stmt {
    DLN_NODE("block")
    std::vector<Stmt*> body;
    std::vector<const Node*> kids() const override;
    Flow exec(Frame& f) override {
        for (Stmt* s : body) {
            Flow fl = s->run(f);
            if (fl != Flow::Normal) {
                return fl;
            }
        }
        return Flow::Normal;
    }
};

struct ExprStmt : Stmt {
    DLN_NODE("eval")
    Expr* e;
    explicit ExprStmt(Expr* x) : e(x) {}
    DLN_KIDS(e)
    Flow exec(Frame& f) override {
        e->eval(f);
        return Flow::Normal;
    }
};

struct Assign : Stmt {
    DLN_NODE("assign")
    Expr* target;
    Expr* value;
    Assign(Expr* t, Expr* v) : target(t), value(v) {}
    DLN_KIDS(target, value)
    Flow exec(Frame& f) override {
        Value v = value->eval(f);
        store_managed(*target->ref(f), std::move(v));
        return Flow::Normal;
    }
};

struct AssignInt : Stmt {
    DLN_NODE("assign.int")
    Expr* target;
    Expr* value;
    AssignInt(Expr* t, Expr* v) : target(t), value(v) {}
    DLN_KIDS(target, value)
    Flow exec(Frame& f) override {
        std::int64_t v = value->eval_int(f);
        target->ref(f)->i = v;
        return Flow::Normal;
    }
};

struct AssignLocalInt : Stmt {
    DLN_NODE("assign.localint")
    int slot;
    Expr* value;
    AssignLocalInt(int s, Expr* v) : slot(s), value(v) {}
    std::string detail() const override { return std::to_string(slot); }
    DLN_KIDS(value)
    Flow exec(Frame& f) override {
        f.locals[slot].i = value->eval_int(f);
        return Flow::Normal;
    }
};

struct AssignReal : Stmt {
    DLN_NODE("assign.real")
    Expr* target;
    Expr* value;
    AssignReal(Expr* t, Expr* v) : target(t), value(v) {}
    DLN_KIDS(target, value)
    Flow exec(Frame& f) override {
        double v = value->eval_real(f);
        target->ref(f)->d = v;
        return Flow::Normal;
    }
};

// S := S + X, appended in place.
// S := S + X (+ Y ...), appended in place. The pieces have no side effects
// on S, so they are evaluated first and then appended.
struct AppendStr : Stmt {
    DLN_NODE("append")
    static constexpr std::size_t kMaxPieces = 8;
    Expr* target;
    std::vector<Expr*> pieces;
    AppendStr(Expr* t, std::vector<Expr*> p) : target(t), pieces(std::move(p)) {}
    std::vector<const Node*> kids() const override;
    Flow exec(Frame& f) override;
};

struct StrSetChar : Stmt {
    DLN_NODE("strset")
    Expr* target;
    Expr* idx;
    Expr* value;
    StrSetChar(Expr* t, Expr* i, Expr* v) : target(t), idx(i), value(v) {}
    DLN_KIDS(target, idx, value)
    Flow exec(Frame& f) override;
};

struct If : Stmt {
    DLN_NODE("if")
    Expr* cond;
    Stmt* then_s;
    Stmt* else_s;
    If(Expr* c, Stmt* t, Stmt* e) : cond(c), then_s(t), else_s(e) {}
    DLN_KIDS(cond, then_s, else_s)
    Flow exec(Frame& f) override {
        if (cond->eval_int(f)) {
            return then_s ? then_s->run(f) : Flow::Normal;
        }
        return else_s ? else_s->run(f) : Flow::Normal;
    }
};

struct While : Stmt {
    DLN_NODE("while")
    Expr* cond;
    Stmt* body;
    While(Expr* c, Stmt* b) : cond(c), body(b) {}
    DLN_KIDS(cond, body)
    Flow exec(Frame& f) override {
        while (cond->eval_int(f)) {
            if (f.m->checks) {
                f.m->slow_tick(pos);
            }
            Flow fl = body ? body->run(f) : Flow::Normal;
            if (fl == Flow::Break) {
                break;
            }
            if (fl == Flow::Exit) {
                return fl;
            }
        }
        return Flow::Normal;
    }
};

struct Repeat : Stmt {
    DLN_NODE("repeat")
    Block* body;
    Expr* cond;
    Repeat(Block* b, Expr* c) : body(b), cond(c) {}
    DLN_KIDS(body, cond)
    Flow exec(Frame& f) override {
        for (;;) {
            if (f.m->checks) {
                f.m->slow_tick(pos);
            }
            Flow fl = body->exec(f);
            if (fl == Flow::Break) {
                break;
            }
            if (fl == Flow::Exit) {
                return fl;
            }
            if (cond->eval_int(f)) {
                break;
            }
        }
        return Flow::Normal;
    }
};

// The limit is evaluated on every turn; after a loop that ran, the variable is
// one past the limit.
struct ForInt : Stmt {
    DLN_NODE("for")
    Expr* var;
    Expr* start;
    Expr* limit;
    Stmt* body;
    bool down;
    Kind k;
    // The last value of the variable's type in the loop's direction: a loop
    // that reaches it stops there instead of stepping outside the type.
    std::int64_t last;
    ForInt(Expr* v, Expr* s, Expr* l, Stmt* b, bool d, Kind kind, std::int64_t last_value)
        : var(v), start(s), limit(l), body(b), down(d), k(kind), last(last_value) {}
    std::string detail() const override { return down ? "downto" : "to"; }
    DLN_KIDS(var, start, limit, body)
    Flow exec(Frame& f) override {
        std::int64_t s = start->eval_int(f);
        // A loop variable is a plain variable: its slot stays where it is.
        Value* v = var->ref(f);
        v->i = s;
        Flow result = Flow::Normal;
        for (;;) {
            std::int64_t lim = limit->eval_int(f);
            if (down ? v->i < lim : v->i > lim) {
                break;
            }
            if (f.m->checks) {
                f.m->slow_tick(pos);
            }
            Flow fl = body ? body->run(f) : Flow::Normal;
            if (fl == Flow::Break) {
                break;
            }
            if (fl == Flow::Exit) {
                result = fl;
                break;
            }
            if (v->i == last) {
                break;
            }
            v->i += down ? -1 : 1;
        }
        v->i = wrap_kind(k, v->i);
        return result;
    }
};

struct AssignGlobalInt : Stmt {
    DLN_NODE("assign.globalint")
    int slot;
    Expr* value;
    AssignGlobalInt(int s, Expr* v) : slot(s), value(v) {}
    std::string detail() const override { return std::to_string(slot); }
    DLN_KIDS(value)
    Flow exec(Frame& f) override {
        f.globals[slot].i = value->eval_int(f);
        return Flow::Normal;
    }
};

struct CaseBranch {
    std::vector<std::pair<Value, Value>> labels; // inclusive ranges
    Stmt* body;
};

struct Case : Stmt {
    DLN_NODE("case")
    Expr* sel;
    bool strings;
    std::vector<CaseBranch> branches;
    Stmt* else_s = nullptr;
    Case(Expr* s, bool str) : sel(s), strings(str) {}
    std::vector<const Node*> kids() const override;
    Flow exec(Frame& f) override;
};

struct TryExcept : Stmt {
    DLN_NODE("try.except")
    Block* body;
    Block* handler;
    TryExcept(Block* b, Block* h) : body(b), handler(h) {}
    DLN_KIDS(body, handler)
    Flow exec(Frame& f) override;
};

struct TryFinally : Stmt {
    DLN_NODE("try.finally")
    Block* body;
    Block* fin;
    TryFinally(Block* b, Block* h) : body(b), fin(h) {}
    DLN_KIDS(body, fin)
    Flow exec(Frame& f) override;
};

// try .. except on E: Exception do .. else .. end: the first clause whose
// class the error's class derives from handles it; none and no else: the
// error goes on.
struct TryExceptOn : Stmt {
    DLN_NODE("try.except.on")
    struct Clause {
        const ClassInfo* cls;
        Expr* var; // E, or nullptr
        Stmt* body;
    };
    Block* body;
    std::vector<Clause> clauses;
    Block* else_s = nullptr;
    const ClassInfo* exception_class; // the class of errors no object was raised for
    // The standard exception classes run-time errors are raised as (EDivByZero...).
    std::vector<const ClassInfo*> error_classes;
    TryExceptOn(Block* b, const ClassInfo* base) : body(b), exception_class(base) {}
    std::vector<const Node*> kids() const override;
    Flow exec(Frame& f) override;
};

// raise; raise Exception.Create(...); raise 'text'; RaiseException(kind, text)
struct Raise : Stmt {
    DLN_NODE("raise")
    Expr* kind = nullptr; // nullptr with no object: re-raise the current error
    Expr* param = nullptr;
    Expr* object = nullptr; // an Exception object
    DLN_KIDS(kind, param, object)
    Flow exec(Frame& f) override;
};

struct FlowStmt : Stmt {
    DLN_NODE("flow")
    Flow flow;
    explicit FlowStmt(Flow fl) : flow(fl) {}
    std::string detail() const override;
    Flow exec(Frame&) override { return flow; }
};

// ---- intrinsics ------------------------------------------------------------------

struct IntrinsicExpr : Expr {
    DLN_NODE("intrinsic")
    Intrinsic what;
    std::vector<Expr*> args;
    Kind k = Kind::Integer; // Inc/Dec/Succ/Pred wrap to it
    std::int64_t extra = 0; // Low of a static array, ordinal bounds
    std::vector<FormatArg::Kind> fmt_kinds;
    std::string detail() const override;
    std::vector<const Node*> kids() const override;
    Value eval(Frame& f) override;
    std::int64_t eval_int(Frame& f) override;
    double eval_real(Frame& f) override;
};

struct IntrinsicStmt : Stmt {
    DLN_NODE("intrinsic")
    IntrinsicExpr* call;
    explicit IntrinsicStmt(IntrinsicExpr* c) : call(c) {}
    DLN_KIDS(call)
    Flow exec(Frame& f) override;
};

void check_string_size(Frame& f, std::size_t n, const SourcePos& pos);

} // namespace dln::pascal
