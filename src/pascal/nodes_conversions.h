#pragma once
// Conversions between types: wrapping to an integer type, integer to real,
// Char to string, class casts and class tests.

#include "pascal/node.h"

namespace dln::pascal {

struct WrapInt : Expr {
    DLN_NODE("wrap")
    Expr* operand;
    Kind kind;
    WrapInt(Expr* x, Kind to) : operand(x), kind(to) {}
    DLN_KIDS(operand)
    std::int64_t eval_int(Frame& f) override { return wrap_kind(kind, operand->eval_int(f)); }
};

struct IntToReal : Expr {
    DLN_NODE("toreal")
    Expr* operand;
    explicit IntToReal(Expr* x) : operand(x) {}
    DLN_KIDS(operand)
    double eval_real(Frame& f) override { return static_cast<double>(operand->eval_int(f)); }
    Value eval(Frame& f) override { return Value::real(eval_real(f)); }
};

struct CharToStr : Expr {
    DLN_NODE("chartostr")
    Expr* operand;
    explicit CharToStr(Expr* x) : operand(x) {}
    DLN_KIDS(operand)
    Value eval(Frame& f) override {
        return make_str(std::string(1, static_cast<char>(operand->eval_int(f))));
    }
};

// TStrings(x) on a variable: same reference, another static type.
struct ClassCast : Expr {
    DLN_NODE("classcast")
    Expr* operand;
    explicit ClassCast(Expr* x) : operand(x) {}
    DLN_KIDS(operand)
    Value eval(Frame& f) override { return operand->eval(f); }
};

// `obj is TClass` (a Boolean; False for nil) and `obj as TClass` (the object,
// or an error when it is of another class; nil stays nil).
struct ClassTest : Expr {
    DLN_NODE("classtest")
    Expr* operand;
    const ClassInfo* cls;
    bool cast;
    ClassTest(Expr* x, const ClassInfo* c, bool as) : operand(x), cls(c), cast(as) {}
    std::string detail() const override;
    DLN_KIDS(operand)
    std::int64_t eval_int(Frame& f) override;
    Value eval(Frame& f) override;
};

} // namespace dln::pascal
