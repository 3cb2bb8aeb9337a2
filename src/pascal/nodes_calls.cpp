// Calls: frames of script routines, host functions and class members, and
// routines a host calls back while a run is on (call_routine in machine.h).

#include "pascal/nodes_calls.h"
// Every family in view: the optimiser guesses the targets of virtual calls
// from the overrides it sees (with Expr::ref alone it warns of a null slot).
#include "pascal/nodes.h"

#include "pascal/library.h"

namespace dln::pascal {

std::vector<const Node*> ScriptCall::kids() const {
    return {args.begin(), args.end()};
}

// Target first: eval and eval_int evaluate it, through callee, before any argument.
std::vector<const Node*> ProcCall::kids() const {
    std::vector<const Node*> k{target};
    k.insert(k.end(), args.begin(), args.end());
    return k;
}

std::vector<const Node*> HostCall::kids() const {
    return {args.begin(), args.end()};
}

std::vector<const Node*> MethodCall::kids() const {
    std::vector<const Node*> k;
    if (obj) {
        k.push_back(obj);
    }
    k.insert(k.end(), args.begin(), args.end());
    return k;
}

namespace {
// Links rec in front of m.calls and raises depth for the guard's lifetime; the destructor undoes
// both, also when the body throws.
struct CallGuard {
    Machine& m;
    CallRecord rec;
    CallGuard(Machine& machine, const FuncInfo* fn, const SourcePos& pos)
        : m(machine), rec{fn, pos, machine.calls} {
        m.enter_call(pos);
        ++m.depth;
        m.calls = &rec;
    }
    ~CallGuard() {
        --m.depth;
        m.calls = rec.outer;
    }
};

// Frames of at most this many slots, result included, use inline storage instead of the heap.
constexpr int kSmallFrame = 16;

// Frame slots: on the C++ stack for small routines, constructed only as many
// as the routine needs.
struct Slots {
    alignas(Value) unsigned char small[kSmallFrame * sizeof(Value)];
    std::unique_ptr<Value[]> big;
    Value* v;
    int n;
    explicit Slots(int count) : n(count) {
        if (n <= kSmallFrame) {
            v = reinterpret_cast<Value*>(small);
            for (int i = 0; i < n; ++i) {
                new (&v[i]) Value();
            }
        } else {
            // The heap array constructs and destroys all n values itself, so the destructor
            // handles only the inline case.
            big = std::make_unique<Value[]>(static_cast<std::size_t>(n));
            v = big.get();
        }
    }
    ~Slots() {
        if (!big) {
            for (int i = 0; i < n; ++i) {
                v[i].~Value();
            }
        }
    }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;
};
} // namespace

// Slot 0 holds the result and argument i sits in slot i + 1. With var parameters, argc holder
// slots follow the routine's own: frame_size 5 and two arguments give seven slots, with argument
// 1's holder in slot 6. Arguments are evaluated in the caller's frame before the guard is pushed.
template <class R, class Get> R ScriptCall::invoke(Frame& f, FuncInfo* callee, Get get) {
    Machine& m = *f.m;
    const std::size_t argc = args.size();
    // Containers of var arguments are held in slots past the routine's own.
    Slots slots(callee->frame_size + (has_refs ? static_cast<int>(argc) : 0));
    for (std::size_t i = 0; i < argc; ++i) {
        Value& slot = slots.v[i + 1];
        switch (pass[i]) {
        case Pass::Int:
            slot.i = args[i]->eval_int(f);
            break;
        case Pass::Real:
            slot.d = args[i]->eval_real(f);
            break;
        case Pass::Ref:
            slot.ref =
                args[i]->ref_keep(f, slots.v[static_cast<std::size_t>(callee->frame_size) + i]);
            break;
        case Pass::Managed:
            slot = unshare_pinned(args[i]->eval(f));
            break;
        }
    }
    // Typed defaults go into the slots listed in inits after the arguments are stored.
    for (auto& [slot, t] : callee->inits) {
        slots.v[slot] = make_default(t);
    }
    CallGuard guard(m, callee, pos);
    // Checked after the guard is in place, so the callee is on the call chain when the error is
    // raised.
    if (!callee->body) {
        raise_error(&m, ErrorType::erCouldNotCallProc, callee->sig.name, pos);
    }
    Frame nf{slots.v, f.globals, &m};
    callee->body->exec(nf);
    // eval moves the result out and eval_int reads its integer, both before the slots are
    // destroyed.
    return get(slots.v[0]);
}

void ScriptCall::plan() {
    plan(fn->sig);
}

// Decided once per node: var parameters become Ref and set has_refs, ordinals and mask-sized sets
// Int, reals Real, and the rest Managed. For example, (var a: Integer; x: Double; s: string) gives
// Ref, Real, Managed.
void ScriptCall::plan(const Signature& sig) {
    pass.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Type* t = sig.params[i].type;
        if (sig.by_ref(i)) {
            pass.push_back(Pass::Ref);
            has_refs = true;
        } else if (is_ordinal(t) || (t->kind == Kind::Set && !is_big_set(t))) {
            pass.push_back(Pass::Int);
        } else if (t->kind == Kind::Real) {
            pass.push_back(Pass::Real);
        } else {
            pass.push_back(Pass::Managed);
        }
    }
}

Value ScriptCall::eval(Frame& f) {
    return invoke<Value>(f, fn, [](Value& r) { return std::move(r); });
}

std::int64_t ScriptCall::eval_int(Frame& f) {
    return invoke<std::int64_t>(f, fn, [](Value& r) { return r.i; });
}

// A procedural value holds the FuncInfo address as an integer, so zero is nil.
FuncInfo* ProcCall::callee(Frame& f) {
    auto* fi = reinterpret_cast<FuncInfo*>(static_cast<std::intptr_t>(target->eval_int(f)));
    if (!fi) {
        raise_error(f.m, ErrorType::erNullPointerException, "Nil procedure called", pos);
    }
    return fi;
}

Value ProcCall::eval(Frame& f) {
    return invoke<Value>(f, callee(f), [](Value& r) { return std::move(r); });
}

std::int64_t ProcCall::eval_int(Frame& f) {
    return invoke<std::int64_t>(f, callee(f), [](Value& r) { return r.i; });
}

// The position is that of the innermost active call, or empty outside any call. Arguments are
// copied to slots 1 to n, and the result in slot 0 is dropped with the frame.
void call_routine(Machine& m, const FuncInfo* fn, std::vector<Value>& args) {
    const SourcePos pos = m.calls ? m.calls->call_pos : SourcePos{};
    if (!fn || !fn->body || fn->sig.params.size() != args.size()) {
        raise_error(&m, ErrorType::erCouldNotCallProc,
                    fn ? fn->sig.name : std::string("Nil procedure called"), pos);
    }
    Slots slots(fn->frame_size);
    for (std::size_t i = 0; i < args.size(); ++i) {
        slots.v[i + 1] = args[i];
    }
    for (auto& [slot, t] : fn->inits) {
        slots.v[slot] = make_default(t);
    }
    CallGuard guard(m, fn, pos);
    Frame nf{slots.v, m.globals.data(), &m};
    fn->body->exec(nf);
}

namespace {
// The result starts as the result type's default. A ScriptError gets this position and goes on,
// StopSignal passes, bad_alloc becomes erOutOfMemory and any other std::exception becomes
// erException with its message.
Value call_host(Frame& f, const SourcePos& pos, const Signature& sig, const HostFunction& fn,
                const std::vector<Expr*>& args, ObjInst* self, const std::string& name) {
    Machine* m = f.m;
    const std::size_t argc = args.size();
    Value small[8];
    std::unique_ptr<Value[]> big;
    Value* slots = small;
    if (argc > 8) {
        big = std::make_unique<Value[]>(argc);
        slots = big.get();
    }
    std::vector<Value> keep; // the containers of var arguments, held during the call
    for (std::size_t i = 0; i < argc; ++i) {
        // Arguments past the declared parameters go by value; a var argument passes the address of
        // its storage.
        if (i < sig.params.size() && sig.by_ref(i)) {
            if (keep.empty()) {
                // Allocated on the first var argument, once, at argc entries, so keep[i] pairs
                // with argument i and never moves.
                keep.resize(argc);
            }
            slots[i] = Value::address(args[i]->ref_keep(f, keep[i]));
        } else {
            slots[i] = args[i]->eval(f);
        }
    }
    Value result;
    if (sig.result) {
        result = make_default(sig.result);
    }
    if (!fn) {
        raise_error(m, ErrorType::erCouldNotCallProc, name, pos);
    }
    Call call(m, &sig, slots, &result, self);
    try {
        fn(call);
    } catch (ScriptError& e) {
        locate(m, e, pos);
        throw;
    } catch (const StopSignal&) {
        throw;
    } catch (const std::bad_alloc&) {
        raise_error(m, ErrorType::erOutOfMemory, "Out of memory", pos);
    } catch (const std::exception& e) {
        raise_error(m, ErrorType::erException, e.what(), pos);
    }
    // A stop requested while the host function ran ends the run right after it returns.
    if (m && m->stop_requested) {
        throw StopSignal{};
    }
    return result;
}
} // namespace

Value HostCall::eval(Frame& f) {
    return call_host(f, pos, fn->sig, fn->fn, args, nullptr, fn->sig.name);
}

Value MethodCall::eval(Frame& f) {
    // No object expression means a constructor: the new object is handed to the host constructor
    // as self when the class has constructor code, and the object is returned either way.
    if (!obj) {
        // A constructor: the object exists before its constructor code runs.
        Value holder = new_object(f.m, cls);
        auto* inst = static_cast<ObjInst*>(holder.h);
        if (fn && *fn) {
            call_host(f, pos, *sig, *fn, args, inst, label);
        }
        return holder;
    }
    Value self = obj->eval(f);
    auto* inst = static_cast<ObjInst*>(self.h);
    // Nil yields an empty Value only with nil_ok; a freed object always raises.
    if (!inst || inst->freed) {
        if (nil_ok && !inst) {
            return Value();
        }
        raise_error(f.m, ErrorType::erNullPointerException,
                    inst ? "Object used after Free" : "Nil object", pos);
    }
    return call_host(f, pos, *sig, *fn, args, inst, label);
}

} // namespace dln::pascal
