#pragma once
// Statements: blocks, assignments, control flow and exceptions.

#include "pascal/node.h"

namespace dln::pascal {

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
    Expr* expression;
    explicit ExprStmt(Expr* x) : expression(x) {}
    DLN_KIDS(expression)
    Flow exec(Frame& f) override {
        expression->eval(f);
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
    Kind kind;
    // The last value of the variable's type in the loop's direction: a loop
    // that reaches it stops there instead of stepping outside the type.
    std::int64_t last;
    ForInt(Expr* v, Expr* s, Expr* l, Stmt* b, bool d, Kind wrap, std::int64_t last_value)
        : var(v), start(s), limit(l), body(b), down(d), kind(wrap), last(last_value) {}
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
        v->i = wrap_kind(kind, v->i);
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

} // namespace dln::pascal
