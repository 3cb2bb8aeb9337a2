/*
 * Expression nodes for binary and unary operators on integers, reals and strings; each node
 * evaluates its children through eval_int, eval_real or eval and answers through the matching
 * channel. Integer arithmetic runs on 64-bit unsigned copies, so overflow wraps instead of being
 * undefined, and the result is then narrowed to the node's result kind. make_int_binary turns an
 * Op known only at parse time into an IntBinaryT instantiation fixed at compile time, and keeps
 * the generic IntBinary for ops it has no template for. Every comparison node answers 0 or 1
 * through eval_int. StrConcat appends in place only when its left string has a reference count of
 * 1.
 */
#pragma once
// Operators on integers, reals and strings, specialised for their operand
// types (and, for integers, for their operator and result type).

#include "pascal/node.h"

namespace dln::pascal {

// compare_holds and RealCompare send every op they do not list to the Ge case, so a new comparison
// op must be added to their switches.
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
    // SubsetLe, SubsetGe and any op outside Eq..Gt land here and are treated as Ge.
    default:
        return c >= 0;
    }
}

// The generic node: its eval_int switches on op at run time and is used for any op that
// make_int_binary has no template instantiation for.
struct IntBinary : Expr {
    DLN_NODE("int")
    Expr* lhs;
    Expr* rhs;
    Op op;
    Kind kind; // the result type: Integer, Cardinal or Int64
    IntBinary(Op o, Kind result, Expr* a, Expr* b) : lhs(a), rhs(b), op(o), kind(result) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(lhs, rhs)
    std::int64_t eval_int(Frame& f) override;
    // [[noreturn]], so the Div/Mod code in IntBinaryT that follows the call can assume b is
    // non-zero.
    [[noreturn]] void divide_by_zero(Frame& f);
};

// The same operation specialised for its operator and result type, so the
// machine runs straight-line code for it.
template <Op O, Kind K> struct IntBinaryT final : IntBinary {
    using IntBinary::IntBinary;
    // Each if constexpr chain keeps only the branch for O, and the narrowing at the end keeps only
    // the branch for K.
    std::int64_t eval_int(Frame& f) override {
        std::int64_t a = lhs->eval_int(f);
        std::int64_t b = rhs->eval_int(f);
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
            // b == -1 is split off because INT64_MIN / -1 overflows; negating through uint64 wraps
            // INT64_MIN back to itself, and any value mod -1 is 0.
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
            // Among the ops make_int_binary instantiates, only Op::Shr reaches this final branch.
            v = K == Kind::Int64
                    ? static_cast<std::int64_t>(ua >> (b & 63))
                    : static_cast<std::int64_t>(static_cast<std::uint32_t>(ua) >> (b & 31));
        }
        // Integer keeps the low 32 bits as signed: 2147483647 + 1 is 0x80000000 and becomes
        // -2147483648. Cardinal keeps them unsigned: 0 - 1 becomes 4294967295.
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
    std::int64_t constant;
    Kind kind;
    IntLocalConst(int s, std::int64_t v, Kind wrap) : slot(s), constant(v), kind(wrap) {}
    std::string detail() const override {
        return std::string(op_name(O)) + " local " + std::to_string(slot) + ", " +
               std::to_string(constant);
    }
    // Reads the local straight from f.locals without evaluating a child. Add and Sub wrap through
    // uint64 and then wrap_kind; the comparisons use the raw 64-bit value and ignore kind.
    std::int64_t eval_int(Frame& f) override {
        std::int64_t a = f.locals[slot].i;
        if constexpr (O == Op::Add) {
            return wrap_kind(kind, static_cast<std::int64_t>(static_cast<std::uint64_t>(a) +
                                                             static_cast<std::uint64_t>(constant)));
        } else if constexpr (O == Op::Sub) {
            return wrap_kind(kind, static_cast<std::int64_t>(static_cast<std::uint64_t>(a) -
                                                             static_cast<std::uint64_t>(constant)));
        } else if constexpr (O == Op::Lt) {
            return a < constant;
        } else if constexpr (O == Op::Le) {
            return a <= constant;
        } else if constexpr (O == Op::Gt) {
            return a > constant;
        } else if constexpr (O == Op::Ge) {
            return a >= constant;
        } else if constexpr (O == Op::Eq) {
            return a == constant;
        } else {
            // Every O not listed above, Ne among them, takes this branch.
            return a != constant;
        }
    }
};

// Signed 64-bit comparison. Small sets are bit masks and compare here too: SubsetLe holds when a
// has no bit outside b, so a = 0b0101 and b = 0b0111 give 0b0101 & ~0b0111 = 0, which is true.
struct IntCompare : Expr {
    DLN_NODE("intcmp")
    Expr* lhs;
    Expr* rhs;
    Op op;
    IntCompare(Op o, Expr* a, Expr* b) : lhs(a), rhs(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(lhs, rhs)
    std::int64_t eval_int(Frame& f) override {
        std::int64_t a = lhs->eval_int(f), b = rhs->eval_int(f);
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
    Expr* lhs;
    Expr* rhs;
    Op op;
    RealBinary(Op o, Expr* a, Expr* b) : lhs(a), rhs(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(lhs, rhs)
    double eval_real(Frame& f) override;
    Value eval(Frame& f) override { return Value::real(eval_real(f)); }
};

// Ordinary IEEE comparisons: a NaN operand makes every op false except Ne. Any op not listed is
// treated as Ge.
struct RealCompare : Expr {
    DLN_NODE("realcmp")
    Expr* lhs;
    Expr* rhs;
    Op op;
    RealCompare(Op o, Expr* a, Expr* b) : lhs(a), rhs(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(lhs, rhs)
    std::int64_t eval_int(Frame& f) override {
        double a = lhs->eval_real(f), b = rhs->eval_real(f);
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

// Both Values are kept alive until compare returns, so the views from str_of stay valid.
// string_view::compare orders the strings by byte value.
struct StrCompare : Expr {
    DLN_NODE("strcmp")
    Expr* lhs;
    Expr* rhs;
    Op op;
    StrCompare(Op o, Expr* a, Expr* b) : lhs(a), rhs(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(lhs, rhs)
    std::int64_t eval_int(Frame& f) override {
        Value a = lhs->eval(f), b = rhs->eval(f);
        return compare_holds(op, str_of(a).compare(str_of(b)));
    }
};

struct StrConcat : Expr {
    DLN_NODE("concat")
    Expr* lhs;
    Expr* rhs;
    StrConcat(Expr* a, Expr* b) : lhs(a), rhs(b) {}
    DLN_KIDS(lhs, rhs)
    Value eval(Frame& f) override;
};

// operation picks the channel that matters: eval returns a real for NegReal and ToSingle and an
// integer for the others.
struct Unary : Expr {
    DLN_NODE("unary")
    Expr* operand;
    enum Operation { NegInt, NegReal, NotBits, NotBool, ToSingle } operation;
    Kind kind;
    Unary(Operation which, Kind wrap, Expr* x) : operand(x), operation(which), kind(wrap) {}
    std::string detail() const override;
    DLN_KIDS(operand)
    std::int64_t eval_int(Frame& f) override {
        std::int64_t v = operand->eval_int(f);
        switch (operation) {
        case NegInt:
            // Negation goes through uint64, so negating INT64_MIN wraps instead of overflowing.
            return wrap_kind(kind, static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(v)));
        case NotBits:
            return wrap_kind(kind, ~v);
        default:
            // NotBool: any non-zero operand gives 0 and zero gives 1.
            return v ? 0 : 1;
        }
    }
    double eval_real(Frame& f) override {
        switch (operation) {
        case NegReal:
            return -operand->eval_real(f);
        case ToSingle:
            // Rounds through float, so 0.1 comes back as 0.100000001490116...
            return static_cast<double>(static_cast<float>(operand->eval_real(f)));
        default:
            // For an integer operation, its integer result is read as a real.
            return static_cast<double>(eval_int(f));
        }
    }
    Value eval(Frame& f) override {
        return operation == NegReal || operation == ToSingle ? Value::real(eval_real(f))
                                                             : Value::integer(eval_int(f));
    }
};

} // namespace dln::pascal
