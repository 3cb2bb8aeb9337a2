/*
 * Engine holds a Registry of host declarations and, after a successful compile, one Program; each
 * run builds a fresh Machine from them. Host routines, types, properties and classes are declared
 * as Pascal text, parsed by a throwaway Preprocessor and Parser against the registry, with parse
 * errors turned into DeclarationError. compile replaces any earlier program, reports a failure as
 * one message and discards the program it was building. run sets up globals, wraps bound host
 * objects, installs hooks, executes global initialisation and main, turns errors into a RunResult
 * and releases the run's objects. While run is active, running_ points at its Machine so stop and
 * call_routine can reach it.
 */
#include "pascal/engine.h"

#include "pascal/external.h"
#include "pascal/library.h"
#include "pascal/parser.h"

#include <pthread.h>

namespace dln::pascal {

namespace {
// Parses one host declaration text against the registry.
template <class F> auto parse_declaration(Registry& reg, std::string_view text, F&& body) {
    // No include resolver, no defines and no Program; a CompileError is rethrown naming the
    // declaration and column only, since the declaration is one text.
    std::vector<std::string> files;
    Preprocessor pp(files, nullptr, {});
    pp.push_main("declaration", std::string(text));
    try {
        Parser parser(reg, nullptr, pp);
        return body(parser);
    } catch (const CompileError& e) {
        throw DeclarationError("'" + std::string(text) + "': " + e.msg + " (column " +
                               std::to_string(e.pos.col) + ")");
    }
}

// Sets reach a host as 64-bit masks (Call::set), so a set that may hold
// ordinals past 63 cannot cross the host interface.
void reject_big_sets(const Signature& sig, std::string_view text) {
    auto check = [&](const Type* t, const std::string& what) {
        if (t && is_big_set(t)) {
            throw DeclarationError("'" + std::string(text) + "': " + what + " is a " +
                                   type_name(t) +
                                   ", but host routines take only sets of up to 64 values");
        }
    };
    for (const Param& p : sig.params) {
        check(p.type, "parameter '" + p.name + "'");
    }
    check(sig.result, "the result");
}

Signature property_signature(const Property& p, bool setter) {
    // Strings[Index: Integer]: string gives a getter (Index): string and a setter (Index; const
    // Value: string).
    Signature s;
    s.name = p.name;
    s.params = p.index;
    if (setter) {
        s.params.push_back(Param{"Value", p.type, ParamMode::Const, false, Value()});
    } else {
        s.result = p.type;
    }
    return s;
}

// Returns an address 1 MiB above the low end of this thread's stack, or null when the stack cannot
// be queried or is under 2 MiB; run stores it as the machine's stack_limit.
const char* stack_limit_for_this_thread() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) {
        return nullptr;
    }
    void* addr = nullptr;
    std::size_t size = 0;
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
    if (!addr || size < (2u << 20)) {
        return nullptr;
    }
    // Leave room for one call's worth of nested expressions and host code.
    return static_cast<const char*>(addr) + (1u << 20);
}
} // namespace

ClassBuilder& ClassBuilder::method(std::string_view declaration, HostFunction fn) {
    bool ctor = false;
    Signature sig = parse_declaration(*reg_, declaration,
                                      [&](Parser& p) { return p.parse_host_routine(&ctor); });
    reject_big_sets(sig, declaration);
    std::string l = lower(sig.name);
    // Methods and properties share one lowercased name space per class, so names differing only in
    // case collide.
    if (cls_->methods.count(l) || cls_->props.count(l)) {
        throw DeclarationError("Duplicate member '" + sig.name + "' of " + cls_->name);
    }
    Method& m = cls_->methods[l];
    m.sig = std::move(sig);
    m.fn = std::move(fn);
    m.constructor = ctor;
    if (ctor) {
        // A constructor always returns the class type, whatever the declaration says.
        m.sig.result = cls_->type;
    }
    return *this;
}

ClassBuilder& ClassBuilder::property(std::string_view declaration, HostFunction getter,
                                     HostFunction setter, bool is_default) {
    Property p = parse_declaration(*reg_, declaration,
                                   [&](Parser& parser) { return parser.parse_host_property(); });
    std::string l = lower(p.name);
    if (cls_->methods.count(l) || cls_->props.count(l)) {
        throw DeclarationError("Duplicate member '" + p.name + "' of " + cls_->name);
    }
    p.getter = std::move(getter);
    p.setter = std::move(setter);
    p.get_sig = property_signature(p, false);
    p.set_sig = property_signature(p, true);
    // The getter signature covers both the index parameters and the property type, so a setter
    // check would add nothing.
    reject_big_sets(p.get_sig, declaration);
    Property& stored = cls_->props[l] = std::move(p);
    if (is_default) {
        if (stored.index.empty()) {
            throw DeclarationError("A default property needs an index");
        }
        // A later default property replaces an earlier one.
        cls_->default_prop = &stored;
    }
    return *this;
}

ClassBuilder& ClassBuilder::factory(HostFactory make) {
    cls_->factory = std::move(make);
    return *this;
}

// Each declaration is parsed against the registry as it stands, so libraries registered later can
// name types and classes from earlier ones.
Engine::Engine() : reg_(std::make_unique<Registry>()) {
    register_intrinsics(*this, *reg_);
    register_runtime_library(*this);
    register_class_library(*this);
    register_exception_class(*this);
    register_variant_library(*this);
}

Engine::~Engine() = default;

ExternalRoutine describe_external(std::string_view declaration) {
    // Initialised once and never extended, so types added to an Engine are unknown here; the
    // constructor flag is parsed but not used.
    static Registry builtins; // the built-in types only
    bool ctor = false;
    Signature sig = parse_declaration(builtins, declaration,
                                      [&](Parser& p) { return p.parse_host_routine(&ctor); });
    ExternalRoutine r;
    r.name = r.symbol = sig.name;
    try {
        native_shape(sig, r);
    } catch (const DeclarationError& e) {
        throw DeclarationError("'" + std::string(declaration) + "': " + e.what());
    }
    return r;
}

void Engine::set_external_binder(ExternalBinder binder) {
    reg_->external_binder = std::move(binder);
}

void Engine::add_type(std::string_view name, std::string_view declaration) {
    std::string n(name);
    Type* t =
        parse_declaration(*reg_, declaration, [&](Parser& p) { return p.parse_host_type(n); });
    Symbol s;
    s.kind = Symbol::TypeName;
    s.type = t;
    reg_->add(n, std::move(s));
}

void Engine::add_function(std::string_view declaration, HostFunction fn) {
    bool ctor = false;
    Signature sig = parse_declaration(*reg_, declaration,
                                      [&](Parser& p) { return p.parse_host_routine(&ctor); });
    // Only methods may be constructors.
    if (ctor) {
        throw DeclarationError("A constructor belongs to a class");
    }
    reject_big_sets(sig, declaration);
    HostFunc* h = reg_->new_host();
    h->sig = std::move(sig);
    h->fn = std::move(fn);
    Symbol s;
    s.kind = Symbol::Host;
    s.host = h;
    // For a procedure sig.result is null, so the symbol has no type.
    s.type = h->sig.result;
    reg_->add(h->sig.name, std::move(s));
}

void Engine::add_variable(std::string_view name, std::string_view type_name) {
    Symbol* ts = reg_->find(lower(type_name));
    if (!ts || ts->kind != Symbol::TypeName) {
        throw DeclarationError("Unknown type '" + std::string(type_name) + "'");
    }
    Symbol s;
    s.kind = Symbol::Var;
    s.type = ts->type;
    s.global = true;
    // The slot is the variable's index in reg_->variables; compile reserves exactly these first
    // global slots, so the first variable is global 0.
    s.slot = static_cast<int>(reg_->variables.size());
    reg_->add(std::string(name), std::move(s));
    reg_->variables.emplace_back(lower(name), ts->type);
}

ClassBuilder Engine::add_class(std::string_view name, std::string_view parent) {
    ClassInfo* base = nullptr;
    if (!parent.empty()) {
        base = reg_->find_class(lower(parent));
        if (!base) {
            throw DeclarationError("Unknown class '" + std::string(parent) + "'");
        }
    }
    // The parent is looked up first, so an unknown parent throws even for an existing class;
    // otherwise an existing class is returned for extension and the parent argument is not
    // applied.
    if (ClassInfo* existing = reg_->find_class(lower(name))) {
        return ClassBuilder(reg_.get(), existing);
    }
    ClassInfo* c = reg_->new_class();
    c->name = std::string(name);
    c->parent = base;
    c->type = reg_->new_type(Kind::Class, c->name);
    c->type->cls = c;
    Symbol s;
    s.kind = Symbol::TypeName;
    s.type = c->type;
    reg_->add(c->name, std::move(s));
    return ClassBuilder(reg_.get(), c);
}

bool Engine::has_class(std::string_view name) const {
    return reg_->find_class(lower(name));
}

void Engine::add_constant(std::string_view name, std::int64_t value, std::string_view type_name) {
    Symbol* ts = reg_->find(lower(type_name));
    if (!ts || ts->kind != Symbol::TypeName) {
        throw DeclarationError("Unknown type '" + std::string(type_name) + "'");
    }
    // A set over more than 64 values does not fit the 64-bit mask a host gives as an integer.
    if (is_big_set(ts->type)) {
        throw DeclarationError("Constant '" + std::string(name) + "': a " +
                               pascal::type_name(ts->type) +
                               " cannot be given as an integer; only sets of up to 64 values can");
    }
    Symbol s;
    s.kind = Symbol::Const;
    s.type = ts->type;
    s.cval = Value::integer(value);
    reg_->add(std::string(name), std::move(s));
}

void Engine::set_include_resolver(IncludeResolver resolver) {
    resolver_ = std::move(resolver);
}
void Engine::define(std::string_view symbol) {
    defines_.emplace_back(symbol);
}

void Engine::set_limits(const Limits& limits) {
    limits_ = limits;
}
void Engine::set_file_access(FileAccess access) {
    files_ = std::move(access);
}
const Limits& Engine::limits() const {
    return limits_;
}

CompileResult Engine::compile(std::string_view file_name, std::string_view text) {
    CompileResult result;
    // The earlier program is dropped here, so after a failed compile compiled() is false.
    prog_ = std::make_unique<Program>();
    prog_->global_count = static_cast<int>(reg_->variables.size());
    for (std::size_t i = 0; i < reg_->variables.size(); ++i) {
        prog_->host_vars.emplace_back(static_cast<int>(i), reg_->variables[i].first);
    }
    Preprocessor pp(prog_->files, resolver_, defines_);
    pp.push_main(std::string(file_name), std::string(text));
    try {
        Parser parser(*reg_, prog_.get(), pp);
        parser.parse_program();
        pp.finish_after_end();
        result.ok = true;
    } catch (const CompileError& e) {
        Message m;
        // The error's file index names the file when valid; otherwise the main file name is used.
        m.file = e.pos.file >= 0 && static_cast<std::size_t>(e.pos.file) < prog_->files.size()
                     ? prog_->files[static_cast<std::size_t>(e.pos.file)]
                     : std::string(file_name);
        m.line = e.pos.line;
        m.col = e.pos.col;
        m.text = e.msg;
        result.messages.push_back(std::move(m));
        prog_.reset();
    } catch (const std::bad_alloc&) {
        result.messages.push_back(Message{std::string(file_name), 0, 0, "Out of memory"});
        prog_.reset();
    }
    return result;
}

bool Engine::compiled() const {
    return prog_ != nullptr;
}

// Names are lowercased; rebinding replaces the object, and a null binding is skipped at run.
void Engine::bind_object(std::string_view variable, HostObject* object) {
    std::string l = lower(variable);
    for (auto& b : bound_) {
        if (b.first == l) {
            b.second = object;
            return;
        }
    }
    bound_.emplace_back(l, object);
}

void Engine::set_line_hook(std::function<void(const std::string&, int)> hook) {
    line_hook_ = std::move(hook);
}

void Engine::set_run_hooks(std::function<void()> before, std::function<void()> after) {
    before_ = std::move(before);
    after_ = std::move(after);
}

void Engine::set_pulse_hook(std::function<void()> hook) {
    pulse_hook_ = std::move(hook);
}

void Engine::stop() {
    if (running_) {
        // Also turns checks on, which run otherwise enables only for hooks or a step limit.
        running_->checks = true;
        running_->stop_requested.store(true, std::memory_order_release);
    }
}

void Engine::call_routine(std::int64_t routine, std::vector<Value>& args) {
    if (!running_) {
        throw ScriptError(ErrorType::erCouldNotCallProc, "No script is running");
    }
    // routine carries a FuncInfo pointer as an integer and is only meaningful for the current
    // program.
    pascal::call_routine(*running_, reinterpret_cast<const FuncInfo*>(routine), args);
}

RunResult Engine::run() {
    RunResult r;
    if (!prog_) {
        r.status = RunStatus::Failed;
        r.error_type = ErrorType::erNoMainProc;
        r.message = "The script is not compiled";
        return r;
    }
    Machine m;
    m.prog = prog_.get();
    m.limits = limits_;
    m.files = &files_;
    m.globals.resize(static_cast<std::size_t>(prog_->global_count));
    for (auto& [slot, t] : prog_->global_inits) {
        m.globals[static_cast<std::size_t>(slot)] = make_default(t);
    }
    for (auto& [slot, name] : prog_->host_vars) {
        for (auto& [bname, obj] : bound_) {
            // The bound object gets a fresh ObjInst whose class comes from the variable's declared
            // type.
            if (bname == name && obj) {
                auto* inst = new ObjInst;
                inst->cls = reg_->variables[static_cast<std::size_t>(slot)].second->cls;
                inst->native = obj;
                m.globals[static_cast<std::size_t>(slot)] = Value::adopt(inst);
            }
        }
    }
    m.line_hook = line_hook_;
    m.pulse_hook = pulse_hook_;
    m.checks =
        static_cast<bool>(line_hook_) || static_cast<bool>(pulse_hook_) || m.limits.max_steps != 0;
    m.stack_limit = stack_limit_for_this_thread();
    // Set before the before hook, so stop and call_routine already work inside it.
    running_ = &m;
    if (before_) {
        before_();
    }
    // Both frame pointers are the globals, so main's locals live in the global slots.
    Frame f{m.globals.data(), m.globals.data(), &m};
    auto fill = [&](const ScriptError& e) {
        r.status = RunStatus::Failed;
        r.error_type = e.type();
        r.error_param = e.param();
        // The message comes from error_text over the type and parameter, not from the exception's
        // own text.
        r.message = error_text(e.type(), e.param());
        r.silent = e.silent();
        if (e.pos.file >= 0 && static_cast<std::size_t>(e.pos.file) < prog_->files.size()) {
            r.file = prog_->files[static_cast<std::size_t>(e.pos.file)];
        }
        r.line = e.pos.line;
        r.col = e.pos.col;
        r.call_stack = e.stack;
    };
    try {
        for (Stmt* s : prog_->global_init_code) {
            s->exec(f);
        }
        prog_->main->exec(f);
    } catch (const ScriptError& e) {
        fill(e);
    } catch (const StopSignal&) {
        r.status = RunStatus::Stopped;
    } catch (const std::bad_alloc&) {
        fill(ScriptError(ErrorType::erOutOfMemory, "Out of memory"));
    }
    // Cleared before cleanup, so call_routine made from the after hook throws.
    running_ = nullptr;
    // Objects the script left behind go with the run, also those that
    // reference each other.
    m.globals.clear();
    m.objects.release();
    // The after hook runs once the run's objects are gone, on every path that returns a result.
    if (after_) {
        after_();
    }
    return r;
}

} // namespace dln::pascal
