#pragma once
// Calls: script routines (direct and through procedural values), host
// functions and host class members.

#include "pascal/node.h"

namespace dln::pascal {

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

} // namespace dln::pascal
