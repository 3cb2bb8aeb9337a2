#pragma once
// Conversions between types: wrapping to an integer type, integer to real,
// Char to string, class casts and class tests.

#include "pascal/node.h"

namespace dln::pascal {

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

} // namespace dln::pascal
