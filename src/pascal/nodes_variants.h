#pragma once
// Variants: to and from typed values, their operators and comparisons.

#include "pascal/nodes_operators.h"
#include "pascal/variants.h"

namespace dln::pascal {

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

} // namespace dln::pascal
