/*
 * Expression nodes that box typed values into variants, unbox variants to a target kind, and apply
 * variant arithmetic, comparison, negation and not. Each node evaluates its operands first,
 * outside at_pos, and only then runs the variant routine inside at_pos. A ScriptError thrown by a
 * conversion or an operator therefore gets this node's position through locate, while errors
 * raised inside the operands keep their own.
 */
#pragma once
// Variants: to and from typed values, their operators and comparisons.

#include "pascal/nodes_operators.h"
#include "pascal/variants.h"

namespace dln::pascal {

// Runs a variant operation, giving its errors this node's position.
template <class F> auto at_pos(Frame& f, const SourcePos& pos, F&& op) -> decltype(op()) {
    // The bare throw rethrows the same exception object after locate has set its position, so its
    // dynamic type and message are kept.
    try {
        return op();
    } catch (ScriptError& e) {
        locate(f.m, e, pos);
        throw;
    }
}

struct ToVariant : Expr {
    DLN_NODE("tovariant")
    Expr* operand;
    VarTag tag;
    ToVariant(Expr* x, VarTag t) : operand(x), tag(t) {}
    DLN_KIDS(operand)
    Value eval(Frame& f) override {
        // Real reads the operand through eval_real and String takes the whole Value. Every other
        // tag reads it through eval_int, so booleans, chars and enums are boxed as integers.
        switch (tag) {
        case VarTag::Real:
            return make_variant(tag, Value::real(operand->eval_real(f)));
        case VarTag::String:
            return make_variant(tag, operand->eval(f));
        default:
            return make_variant(tag, Value::integer(operand->eval_int(f)));
        }
    }
};

// A variant read as a typed value; k is the target's kind.
struct FromVariant : Expr {
    DLN_NODE("fromvariant")
    Expr* operand;
    Kind kind;
    FromVariant(Expr* x, Kind to) : operand(x), kind(to) {}
    DLN_KIDS(operand)
    std::int64_t eval_int(Frame& f) override {
        Value v = operand->eval(f);
        return at_pos(f, pos, [&]() -> std::int64_t {
            // A Boolean becomes 1 or 0. A Char takes the first character of the variant's string
            // form, or 0 for an empty string. Every other kind goes through wrap_kind to fit the
            // target kind.
            if (kind == Kind::Boolean) {
                return var_to_bool(v) ? 1 : 0;
            }
            if (kind == Kind::Char) {
                std::string s = var_to_string(v);
                return s.empty() ? 0 : static_cast<unsigned char>(s[0]);
            }
            return wrap_kind(kind, var_to_int(v));
        });
    }
    double eval_real(Frame& f) override {
        Value v = operand->eval(f);
        return at_pos(f, pos, [&] { return var_to_real(v); });
    }
    Value eval(Frame& f) override {
        // Only Real and String get their own Value form. Any other kind is built from eval_int, so
        // a Boolean target yields integer 0 or 1.
        if (kind == Kind::Real) {
            return Value::real(eval_real(f));
        }
        if (kind == Kind::String) {
            Value v = operand->eval(f);
            return at_pos(f, pos, [&] { return make_str(var_to_string(v)); });
        }
        return Value::integer(eval_int(f));
    }
};

struct VarBinary : Expr {
    DLN_NODE("variant.op")
    Expr* lhs;
    Expr* rhs;
    Op op;
    // Passed unchanged to var_arith with the operator.
    bool slash;
    VarBinary(Op o, Expr* a, Expr* b, bool sl) : lhs(a), rhs(b), op(o), slash(sl) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(lhs, rhs)
    Value eval(Frame& f) override {
        Value a = lhs->eval(f);
        Value b = rhs->eval(f);
        return at_pos(f, pos, [&] { return var_arith(op, a, b, slash); });
    }
};

struct VarCompare : Expr {
    DLN_NODE("variant.cmp")
    Expr* lhs;
    Expr* rhs;
    Op op;
    VarCompare(Op o, Expr* a, Expr* b) : lhs(a), rhs(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(lhs, rhs)
    std::int64_t eval_int(Frame& f) override {
        Value a = lhs->eval(f);
        Value b = rhs->eval(f);
        // The comparison result is turned into 1 or 0, the integer form that eval_int gives.
        return at_pos(f, pos, [&] { return var_compare(op, a, b) ? 1 : 0; });
    }
};

struct VarUnary : Expr {
    DLN_NODE("variant.unary")
    Expr* operand;
    bool negate; // else: not
    VarUnary(Expr* x, bool neg) : operand(x), negate(neg) {}
    DLN_KIDS(operand)
    Value eval(Frame& f) override {
        Value v = operand->eval(f);
        return at_pos(f, pos, [&] { return negate ? var_negate(v) : var_not(v); });
    }
};

} // namespace dln::pascal
