#pragma once
// Sets (a bit mask up to ordinal 63, a SetObj past it), `in`, and the array
// constructor of `array of` parameters.

#include "pascal/nodes_operators.h"

namespace dln::pascal {

// x in S, S a bit mask.
struct SetIn : Expr {
    DLN_NODE("in")
    Expr* element;
    Expr* set;
    SetIn(Expr* x, Expr* s) : element(x), set(s) {}
    DLN_KIDS(element, set)
    std::int64_t eval_int(Frame& f) override {
        std::int64_t v = element->eval_int(f);
        std::uint64_t s = static_cast<std::uint64_t>(set->eval_int(f));
        return v >= 0 && v < 64 && ((s >> v) & 1);
    }
};

// x in [a, b..c] written out: no set is built, so any ordinal range works.
struct InList : Expr {
    DLN_NODE("inlist")
    Expr* element;
    std::vector<std::pair<Expr*, Expr*>> items; // second == nullptr: a single value
    std::vector<const Node*> kids() const override;
    std::int64_t eval_int(Frame& f) override {
        std::int64_t v = element->eval_int(f);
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
    Expr* element;
    Expr* set;
    BigSetIn(Expr* x, Expr* s) : element(x), set(s) {}
    DLN_KIDS(element, set)
    std::int64_t eval_int(Frame& f) override {
        std::int64_t v = element->eval_int(f);
        if (const Value* s = set->cref(f)) {
            return set_has(*s, v);
        }
        return set_has(set->eval(f), v);
    }
};

// S + T (Or), S - T (AndNot), S * T (And) on SetObj sets.
struct BigSetBinary : Expr {
    DLN_NODE("set.big")
    Expr* lhs;
    Expr* rhs;
    Op op;
    BigSetBinary(Op o, Expr* a, Expr* b) : lhs(a), rhs(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(lhs, rhs)
    Value eval(Frame& f) override;
};

// =, <>, <= (subset), >= (superset) on SetObj sets.
struct BigSetCompare : Expr {
    DLN_NODE("setcmp.big")
    Expr* lhs;
    Expr* rhs;
    Op op;
    BigSetCompare(Op o, Expr* a, Expr* b) : lhs(a), rhs(b), op(o) {}
    std::string detail() const override { return op_name(op); }
    DLN_KIDS(lhs, rhs)
    std::int64_t eval_int(Frame& f) override;
};

// A set between its two forms, where a set type meets a compatible one of the
// other form (set of 0..10 and set of 0..200). Narrowing a set that holds an
// ordinal past 63 is an error, never a silent loss.
struct SetResize : Expr {
    DLN_NODE("setresize")
    Expr* operand;
    bool widen;
    SetResize(Expr* x, bool to_big) : operand(x), widen(to_big) {}
    std::string detail() const override { return widen ? "widen" : "narrow"; }
    DLN_KIDS(operand)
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

} // namespace dln::pascal
