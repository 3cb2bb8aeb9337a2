// Statements: what is too large to sit inline in the header (appending to
// strings, case, exceptions).

#include "pascal/nodes_statements.h"
// Every family in view: the optimiser guesses the targets of virtual calls
// from the overrides it sees (with Expr::ref alone it warns of a null slot).
#include "pascal/nodes.h"

#include "pascal/library.h"

namespace dln::pascal {

// Any flow other than Break or Continue is shown as exit.
std::string FlowStmt::detail() const {
    return flow == Flow::Break ? "break" : flow == Flow::Continue ? "continue" : "exit";
}

std::vector<const Node*> Block::kids() const {
    return {body.begin(), body.end()};
}

// else_s is always listed last, even when it is null.
std::vector<const Node*> Case::kids() const {
    std::vector<const Node*> k{sel};
    for (auto& b : branches) {
        k.push_back(b.body);
    }
    k.push_back(else_s);
    return k;
}

std::vector<const Node*> AppendStr::kids() const {
    std::vector<const Node*> k{target};
    k.insert(k.end(), pieces.begin(), pieces.end());
    return k;
}

// Every piece is evaluated before the target is touched, so a piece that reads the target sees its
// old value. At most kMaxPieces pieces fit in vals.
Flow AppendStr::exec(Frame& f) {
    Value vals[kMaxPieces];
    std::size_t n = pieces.size();
    std::size_t add = 0;
    for (std::size_t i = 0; i < n; ++i) {
        vals[i] = pieces[i]->eval(f);
        add += str_of(vals[i]).size();
    }
    // With nothing to append, the target stays as it is and is not made unique.
    if (add == 0) {
        return Flow::Normal;
    }
    Value* t = target->ref(f);
    // The final length is checked before unique_str is asked for a writable string.
    check_string_size(f, str_of(*t).size() + add, pos);
    std::string& s = unique_str(*t);
    s.reserve(s.size() + add);
    for (std::size_t i = 0; i < n; ++i) {
        s.append(str_of(vals[i]));
    }
    static_cast<StrObj*>(t->h)->recount();
    return Flow::Normal;
}

// The index is 1-based: for 'abc', 1..3 are valid and 4 raises ERangeError. The index and value
// are evaluated before the target reference is taken.
Flow StrSetChar::exec(Frame& f) {
    std::int64_t i = idx->eval_int(f);
    char c = static_cast<char>(value->eval_int(f));
    Value* t = target->ref(f);
    if (i < 1 || i > static_cast<std::int64_t>(str_of(*t).size())) {
        raise_error(f.m, ErrorType::erCustomError, "Out of string range", pos, "ERangeError");
    }
    unique_str(*t)[static_cast<std::size_t>(i - 1)] = c;
    return Flow::Normal;
}

// Branches and their labels are tried in order and the first match wins; a label is an inclusive
// range. String selectors compare by byte order, so 'b' matches 'a'..'c'. A matching branch with
// no body ends the search and does nothing.
Flow Case::exec(Frame& f) {
    if (strings) {
        Value v = sel->eval(f);
        std::string_view s = str_of(v);
        for (auto& b : branches) {
            for (auto& [lo, hi] : b.labels) {
                if (s >= str_of(lo) && s <= str_of(hi)) {
                    return b.body ? b.body->run(f) : Flow::Normal;
                }
            }
        }
    } else {
        std::int64_t v = sel->eval_int(f);
        for (auto& b : branches) {
            for (auto& [lo, hi] : b.labels) {
                if (v >= lo.i && v <= hi.i) {
                    return b.body ? b.body->run(f) : Flow::Normal;
                }
            }
        }
    }
    // Reached only when no label matched.
    return else_s ? else_s->run(f) : Flow::Normal;
}

namespace {
// Restores the outer exception when a handler ends, however it ends.
struct HandlerScope {
    Machine* m;
    CurrentException saved;
    // A null machine makes the scope do nothing. The outer exception is saved before the caught
    // one is installed, so a nested handler or a bare raise sees the innermost error.
    HandlerScope(Machine* machine, const ScriptError& e) : m(machine) {
        if (m) {
            saved = std::move(m->exc);
            m->exc = CurrentException{e.type(), e.param(), e.pos, e.error_class, e.class_name};
        }
    }
    // Also runs during unwinding, so the outer exception comes back even if the handler throws.
    ~HandlerScope() {
        if (m) {
            m->exc = std::move(saved);
        }
    }
};
} // namespace

// Only ScriptError is caught; any other exception passes through untouched.
Flow TryExcept::exec(Frame& f) {
    try {
        return body->exec(f);
    } catch (const ScriptError& e) {
        HandlerScope scope(f.m, e);
        return handler->exec(f);
    }
}

std::vector<const Node*> TryExceptOn::kids() const {
    std::vector<const Node*> out{body};
    for (const Clause& c : clauses) {
        out.push_back(c.var);
        out.push_back(c.body);
    }
    out.push_back(else_s);
    return out;
}

Flow TryExceptOn::exec(Frame& f) {
    try {
        return body->exec(f);
    } catch (const ScriptError& e) {
        // An error raised without an object has no class, so its class is looked up by name among
        // error_classes, falling back to exception_class.
        const ClassInfo* cls = e.error_class;
        if (!cls) {
            const char* name = error_class_name(e.type(), e.class_name);
            cls = exception_class;
            for (const ClassInfo* c : error_classes) {
                if (c->name == name) {
                    cls = c;
                    break;
                }
            }
        }
        // Clauses are tried in order, and the first whose class cls derives from handles the
        // error.
        for (const Clause& c : clauses) {
            if (!cls->derives_from(c.cls)) {
                continue;
            }
            HandlerScope scope(f.m, e);
            if (c.var) {
                // With an on variable, a new object of the resolved class is created, given the
                // error text as its message if its native part is an ExceptionState, and stored in
                // the variable.
                Value obj = new_object(f.m, const_cast<ClassInfo*>(cls));
                if (auto* state =
                        dynamic_cast<ExceptionState*>(static_cast<ObjInst*>(obj.h)->native)) {
                    state->message = e.param();
                }
                *c.var->ref(f) = std::move(obj);
            }
            return c.body ? c.body->run(f) : Flow::Normal;
        }
        // No clause matched and there is no else, so the original error is rethrown.
        if (!else_s) {
            throw;
        }
        HandlerScope scope(f.m, e);
        return else_s->exec(f);
    }
}

// On an error the finally block runs and the error is rethrown. On a normal finish, a flow other
// than Normal from the finally block (such as Exit) wins over the body's flow; otherwise the
// body's flow, such as Break, is returned.
Flow TryFinally::exec(Frame& f) {
    Flow fl;
    try {
        fl = body->exec(f);
    } catch (const ScriptError&) {
        fin->exec(f); // an error raised here replaces the one being unwound
        throw;
    }
    Flow after = fin->exec(f);
    return after != Flow::Normal ? after : fl;
}

// Three forms in turn: raising an object, re-raising the current error, and raising an error kind
// with a text.
Flow Raise::exec(Frame& f) {
    if (object) {
        Value v = object->eval(f);
        auto* inst = static_cast<ObjInst*>(v.h);
        // A nil or freed object raises a null-pointer error instead of the object.
        if (!inst || inst->freed) {
            raise_error(f.m, ErrorType::erNullPointerException,
                        inst ? "Object used after Free" : "Nil object", pos);
        }
        auto* state = dynamic_cast<ExceptionState*>(inst->native);
        // The message comes from the object's ExceptionState if it has one, and is empty
        // otherwise.
        ScriptError e(ErrorType::erException, state ? state->message : std::string());
        e.error_class = inst->cls;
        locate(f.m, e, pos);
        throw e;
    }
    // A re-raise needs the error that HandlerScope installed; outside a handler, m->exc holds
    // erNoError and a custom error is raised instead.
    if (!kind) {
        if (!f.m || f.m->exc.type == ErrorType::erNoError) {
            raise_error(f.m, ErrorType::erCustomError, "raise outside an exception handler", pos);
        }
        ScriptError e(f.m->exc.type, f.m->exc.param);
        e.error_class = f.m->exc.cls;
        e.class_name = f.m->exc.class_name;
        locate(f.m, e, pos);
        throw e;
    }
    auto type = static_cast<ErrorType>(kind->eval_int(f));
    Value p = param ? param->eval(f) : Value();
    // A kind outside 0..erCustomError is clamped to erCustomError.
    if (type > ErrorType::erCustomError || static_cast<int>(type) < 0) {
        type = ErrorType::erCustomError;
    }
    raise_error(f.m, type, std::string(str_of(p)), pos);
}

} // namespace dln::pascal
