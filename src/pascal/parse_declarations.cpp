// The program and its declarations: headings, unit parts, const, type and var
// sections, routines and their parameters, type expressions, and the host's
// declaration texts (add_function, add_type, class members).

#include "pascal/external.h"
#include "pascal/library.h"
#include "pascal/parser.h"

#include <algorithm>
#include <functional>

namespace dln::pascal {

// ---- program --------------------------------------------------------------------------

// program ::= [('program' | 'unit') ident ';'] [uses] declarations
//             ['implementation' [uses] declarations] body '.'
// body    ::= block | 'end'
//           | 'initialization' stmt_list ['finalization' stmt_list] 'end'   (units only)
// In a unit's interface part routines are only declared (as if forward); the
// implementation part gives their bodies. A unit's initialization part is its
// main body; its finalization part runs when the run ends, also after an
// unhandled error, as a `finally` around the body would.
void Parser::parse_program() {
    // Read before the heading is consumed, because accept moves past it. Only a unit heading
    // allows an initialization part.
    bool is_unit = tok_.t == Tok::Unit;
    if (accept(Tok::Program) || accept(Tok::Unit)) {
        expect_ident();
        expect(Tok::Semi);
    }
    auto parse_uses = [this] {
        if (accept(Tok::Uses)) {
            do {
                expect_ident();
            } while (accept(Tok::Comma));
            expect(Tok::Semi);
        }
    };
    // While this is set, parse_routine records signatures and returns without a body. It is
    // cleared before the implementation part, whose routines supply those bodies.
    interface_part_ = accept(Tok::Interface);
    parse_uses();
    parse_declarations(false);
    interface_part_ = false;
    if (accept(Tok::Implementation)) {
        parse_uses();
        parse_declarations(false);
    }
    // Runs after both declaration parts: a Func symbol whose body is still null was declared
    // forward or in the interface and never completed. External routines are Host symbols and are
    // not checked here.
    for (auto& [name, sym] : globals_) {
        if (sym.kind == Symbol::Func && !sym.fn->body) {
            fail_at(sym.fn->pos, "Unsatisfied forward declaration '" + sym.fn->sig.name + "'");
        }
    }
    // Taken before the body, so the TryFinally or the empty Block carries the position of the
    // body's first token.
    SourcePos p = tok_.pos;
    if (tok_.t == Tok::Begin) {
        prog_->main = parse_block();
    } else if (is_unit && accept(Tok::Initialization)) {
        // The list stops at either end or finalization without consuming it, so the next token
        // decides whether a finalization part follows.
        Block* init = parse_stmt_list({Tok::EndKw, Tok::Finalization}, p);
        SourcePos fp = tok_.pos;
        if (accept(Tok::Finalization)) {
            Block* fin = parse_stmt_list({Tok::EndKw}, fp);
            // The finalization block is the finally of the initialization block, so it runs
            // whether the body ends normally or with an unhandled error.
            prog_->main = mk<TryFinally>(p, init, fin);
        } else {
            prog_->main = init;
        }
        expect(Tok::EndKw);
    } else {
        expect(Tok::EndKw);
        prog_->main = mk<Block>(p);
    }
    // The dot is checked but not consumed.
    if (tok_.t != Tok::Dot) {
        expected("'.'");
    }
    // Text after "end." is ignored, as the reference does.
}

// declarations ::= {'const' consts | 'type' types | 'var' vars | routine}
void Parser::parse_declarations(bool in_routine) {
    // Loops until a token starts no section. Sections may repeat and mix in any order, such as
    // const, var, const.
    for (;;) {
        switch (tok_.t) {
        case Tok::Const:
            next();
            parse_const_section();
            break;
        case Tok::Type:
            next();
            parse_type_section();
            break;
        case Tok::Var:
            next();
            parse_var_section(in_routine);
            break;
        case Tok::Procedure:
        case Tok::Function:
            // in_routine is true only for a routine's own declarations, so a procedure or function
            // declared there is rejected.
            if (in_routine) {
                fail("Nested routines are not supported");
            }
            parse_routine(tok_.t == Tok::Function);
            break;
        default:
            return;
        }
    }
}

// consts ::= {ident '=' const_expr ';'}
void Parser::parse_const_section() {
    // The section ends at the first token that is not an identifier, normally the next section's
    // keyword.
    while (tok_.t == Tok::Ident) {
        SourcePos p = tok_.pos;
        std::string name = expect_ident();
        if (accept(Tok::Colon)) {
            fail_at(p, "Typed constants are not supported; use a variable");
        }
        expect(Tok::Eq);
        Expr* e = parse_expr();
        // Only a set constructor is folded here. Any other expression must already come out of
        // parse_expr as a constant.
        if (dynamic_cast<SetBuild*>(e)) {
            e = fold(e); // const Vowels = ['a', 'e', 'i', 'o', 'u'];
        }
        if (!e->is_const()) {
            fail_at(p, "Constant expression expected");
        }
        Symbol s;
        s.kind = Symbol::Const;
        s.type = e->type;
        // The cast takes is_const as meaning that e is a ConstExpr.
        s.cval = static_cast<ConstExpr*>(e)->value;
        declare(name, std::move(s), p);
        expect(Tok::Semi);
    }
}

// types ::= {ident '=' type ';'}
void Parser::parse_type_section() {
    while (tok_.t == Tok::Ident) {
        SourcePos p = tok_.pos;
        std::string name = expect_ident();
        expect(Tok::Eq);
        Type* t = parse_type();
        // Only an unnamed type takes the declared name. A type that already has a name, such as
        // the target of type MyInt = Integer, keeps it, and the alias refers to that same Type
        // object.
        if (t->name.empty()) {
            t->name = name;
        }
        Symbol s;
        s.kind = Symbol::TypeName;
        s.type = t;
        declare(name, std::move(s), p);
        expect(Tok::Semi);
    }
}

// vars ::= {ident {',' ident} ':' type ['=' const_expr] ';'}
void Parser::parse_var_section(bool in_routine) {
    while (tok_.t == Tok::Ident) {
        std::vector<std::pair<std::string, SourcePos>> names;
        do {
            SourcePos p = tok_.pos;
            names.emplace_back(expect_ident(), p);
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        Type* t = parse_type();
        Expr* init = nullptr;
        if (tok_.t == Tok::Eq) {
            // An initial value is rejected in a routine and for a list of names: var A, B: Integer
            // = 0 fails.
            if (in_routine || names.size() != 1) {
                fail("Initial values are allowed only for single global variables");
            }
            SourcePos p = tok_.pos;
            next();
            init = parse_expr();
            if (!init->is_const()) {
                fail_at(p, "Constant expression expected");
            }
            // Coerced to the variable's type and folded once here, so the queued assignment stores
            // a ready constant.
            init = fold(coerce(init, t, p));
        }
        for (auto& [name, p] : names) {
            // Each name gets its own slot from new_variable, even when several names share one
            // declaration.
            Symbol s = new_variable(t, in_routine);
            if (init) {
                // An initialised global: its value is set before the main block.
                Expr* target = mk<GlobalVar>(p, s.slot);
                target->type = t;
                // Queued in global_init_code, which per the comment above runs before the main
                // block.
                prog_->global_init_code.push_back(make_assign(target, init, p));
            }
            declare(name, std::move(s), p);
        }
        expect(Tok::Semi);
    }
}

// ---- routines -------------------------------------------------------------------------

// params ::= ['(' [param_group {';' param_group}] ')']
// param_group ::= ['const' | 'var' | 'out'] ident {',' ident} ':' type_ref ['=' const_expr]
std::vector<Param> Parser::parse_params() {
    std::vector<Param> params;
    if (!accept(Tok::LParen)) {
        return params;
    }
    // An empty () yields the same empty list as no parentheses at all.
    if (accept(Tok::RParen)) {
        return params;
    }
    do {
        ParamMode mode = ParamMode::Value;
        if (accept(Tok::Const)) {
            mode = ParamMode::Const;
        } else if (accept(Tok::Var)) {
            mode = ParamMode::Var;
        } else if (tok_.t == Tok::Ident && lower(tok_.text) == "out" &&
                   peek_token().t == Tok::Ident) {
            next();
            mode = ParamMode::Out;
        }
        std::vector<std::string> names;
        do {
            names.push_back(expect_ident());
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        Type* t = parse_type_ref();
        // Built once per group and copied for each name, so every name in the group shares type,
        // mode and default.
        Param prm{std::string(), t, mode, false, Value()};
        if (tok_.t == Tok::Eq) {
            SourcePos dp = tok_.pos;
            next();
            // A default needs a group of one name passed by value or const: (A, B: Integer = 0)
            // and (var X: Integer = 0) both fail.
            if (names.size() != 1 || mode == ParamMode::Var || mode == ParamMode::Out) {
                fail_at(dp, "Default value allowed only for a single value or const parameter");
            }
            Expr* v = fold(coerce(parse_expr(), t, dp));
            if (!v->is_const()) {
                fail_at(dp, "Constant expression expected");
            }
            prm.has_default = true;
            prm.default_value = static_cast<ConstExpr*>(v)->value;
        } else if (!params.empty() && params.back().has_default) {
            fail_at(tok_.pos, "Default value required for '" + names[0] + "'");
        }
        for (auto& n : names) {
            prm.name = n;
            params.push_back(prm);
        }
        // Checked after each group is added, so a group that pushes the count past 64 fails at
        // that point.
        if (params.size() > 64) {
            fail("Too many parameters");
        }
    } while (accept(Tok::Semi));
    expect(Tok::RParen);
    return params;
}

// type_ref ::= 'array' 'of' type_ref | 'string' | type_ident
Type* Parser::parse_type_ref() {
    // Only open arrays, string and named types are allowed here. Inline records, sets or ranges in
    // a heading need a named type.
    if (tok_.t == Tok::Array) {
        next();
        expect(Tok::Of);
        Type* elem = parse_type_ref();
        Type* t = new_type(Kind::DynArray);
        t->elem = elem;
        return t;
    }
    if (tok_.t == Tok::Ident && lower(tok_.text) == "string") {
        next();
        return builtin(Kind::String);
    }
    SourcePos p = tok_.pos;
    std::string name = expect_ident();
    // Names are looked up lower-cased, so type names match in any case.
    Symbol* s = lookup(lower(name));
    if (!s || s->kind != Symbol::TypeName) {
        fail_at(p, "Unknown type '" + name + "'");
    }
    return s->type;
}

// Parses one routine heading supplied by the host. It must fill the whole text up to Eof, and the
// final semicolon is optional. A constructor, like a procedure, has no result type.
Signature Parser::parse_host_routine(bool* is_constructor) {
    Signature sig;
    *is_constructor = false;
    bool is_function = false;
    if (accept(Tok::Function)) {
        is_function = true;
    } else if (accept(Tok::Constructor)) {
        *is_constructor = true;
    } else {
        expect(Tok::Procedure);
    }
    sig.name = expect_ident();
    sig.params = parse_params();
    if (is_function) {
        expect(Tok::Colon);
        sig.result = parse_type_ref();
    }
    accept(Tok::Semi);
    if (tok_.t != Tok::Eof) {
        expected("end of declaration");
    }
    return sig;
}

// Like a type section entry, but the text must end after the type. An unnamed type takes the
// host's name.
Type* Parser::parse_host_type(const std::string& name) {
    Type* t = parse_type();
    accept(Tok::Semi);
    if (tok_.t != Tok::Eof) {
        expected("end of declaration");
    }
    if (t->name.empty()) {
        t->name = name;
    }
    return t;
}

// The property keyword is optional. Index parameters become Const parameters without defaults,
// grouped as name lists sharing one type.
Property Parser::parse_host_property() {
    Property p;
    accept(Tok::Property);
    p.name = expect_ident();
    if (accept(Tok::LBracket)) {
        do {
            std::vector<std::string> names;
            do {
                names.push_back(expect_ident());
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            Type* t = parse_type_ref();
            for (auto& n : names) {
                p.index.push_back(Param{n, t, ParamMode::Const, false, Value()});
            }
        } while (accept(Tok::Semi));
        expect(Tok::RBracket);
    }
    expect(Tok::Colon);
    p.type = parse_type_ref();
    accept(Tok::Semi);
    if (tok_.t != Tok::Eof) {
        expected("end of declaration");
    }
    return p;
}

// routine ::= ('procedure' | 'function') ident params [':' type_ref] ';'
//             ('forward' ';' | declarations block ';')
void Parser::parse_routine(bool is_function) {
    SourcePos p = tok_.pos;
    next();
    std::string name = expect_ident();
    Signature sig;
    sig.name = name;
    sig.params = parse_params();
    if (is_function) {
        expect(Tok::Colon);
        sig.result = parse_type_ref();
    }
    expect(Tok::Semi);
    // An external clause completes the routine. It gets no FuncInfo or body and is declared as a
    // Host symbol instead.
    if (parse_external(sig, p)) {
        return;
    }

    std::string lname = lower(name);
    FuncInfo* fn = nullptr;
    auto it = globals_.find(lname);
    // A Func that already exists without a body was declared forward or in the interface, and this
    // heading completes it. Only the parameter count, whether there is a result, and each
    // parameter's mode and type kind are compared. Names, defaults and the result's type are not,
    // so forward function F(X: Integer): Integer matches F(Y: Integer): Integer.
    if (it != globals_.end() && it->second.kind == Symbol::Func && !it->second.fn->body) {
        fn = it->second.fn;
        const Signature& old = fn->sig;
        bool same = old.params.size() == sig.params.size() &&
                    (old.result == nullptr) == (sig.result == nullptr);
        for (std::size_t i = 0; same && i < sig.params.size(); ++i) {
            same = old.params[i].mode == sig.params[i].mode &&
                   old.params[i].type->kind == sig.params[i].type->kind;
        }
        if (!same) {
            fail_at(p, "Declaration of '" + name + "' differs from its forward declaration");
        }
    } else {
        fn = &prog_->funcs.emplace_back();
        fn->sig = sig;
        fn->pos = p;
        Symbol s;
        s.kind = Symbol::Func;
        s.fn = fn;
        s.type = sig.result;
        declare(name, std::move(s), p);
    }
    // In the interface only the signature is recorded. The body stays null until the
    // implementation repeats the heading, and parse_program rejects it if it never does.
    if (interface_part_) {
        return;
    }
    // forward is matched as identifier text, not as a keyword.
    if (tok_.t == Tok::Ident && lower(tok_.text) == "forward") {
        next();
        expect(Tok::Semi);
        return;
    }

    // The scope lives only for this call. locals_ and cur_fn_ point at it while the declarations
    // and body are parsed and are reset once the body is done.
    Scope scope;
    locals_ = &scope;
    cur_fn_ = fn;
    // Slot 0 is reserved for Result even in a procedure, so parameters take slots 1..n: procedure
    // P(A, B) puts A in 1 and B in 2.
    fn->frame_size = 1;
    fn->inits.clear();
    if (sig.result) {
        Symbol r;
        r.kind = Symbol::Var;
        r.type = sig.result;
        r.slot = 0;
        // Entered under the lower-cased name, so a parameter named Result collides with it and is
        // rejected below as a duplicate.
        scope["result"] = r;
        if (needs_init(sig.result)) {
            // Records slot 0 with the result type so that the function's frame prepares Result
            // before the body runs.
            fn->inits.emplace_back(0, sig.result);
        }
    }
    for (const Param& prm : sig.params) {
        Symbol s;
        s.kind = Symbol::Var;
        s.type = prm.type;
        s.mode = prm.mode;
        s.slot = fn->frame_size++;
        if (scope.count(lower(prm.name))) {
            fail_at(p, "Duplicate identifier '" + prm.name + "'");
        }
        scope[lower(prm.name)] = s;
    }
    parse_declarations(true);
    if (tok_.t != Tok::Begin) {
        expected("'begin'");
    }
    Block* body = parse_block();
    expect(Tok::Semi);
    // The body is attached only after it has parsed completely.
    fn->body = body;
    locals_ = nullptr;
    cur_fn_ = nullptr;
}

// external ::= [convention ';'] 'external' string ['name' string] [convention] ';'
// A routine in a shared library: the host's binder says what its calls do;
// nothing is loaded now.
bool Parser::parse_external(const Signature& sig, SourcePos p) {
    // word tests the current identifier token against a predicate on its lower-cased text.
    // external, name and the calling conventions are identifiers, not keywords.
    auto word = [this](auto&& pred) { return tok_.t == Tok::Ident && pred(lower(tok_.text)); };
    auto is_external = [](const std::string& l) { return l == "external"; };
    auto convention = [&] {
        return word([](const std::string& l) { return is_call_convention(l); });
    };
    // Returns false without consuming anything when neither external nor a convention follows. The
    // caller then parses an ordinary routine.
    if (!word(is_external) && !convention()) {
        return false;
    }
    std::string conv;
    // A leading convention must be followed by external, with an optional semicolon between, as in
    // stdcall; external 'lib';. A convention after the spec overwrites an earlier one.
    if (convention()) {
        conv = lower(tok_.text);
        next();
        accept(Tok::Semi);
        if (!word(is_external)) {
            expected("'external'");
        }
    }
    // Consumes the external word itself.
    next();
    auto string_literal = [this] {
        if (tok_.t != Tok::StrLit) {
            expected("String");
        }
        std::string s = tok_.text;
        next();
        return s;
    };
    const std::string spec = string_literal();
    std::string symbol;
    if (word([](const std::string& l) { return l == "name"; })) {
        next();
        symbol = string_literal();
    }
    if (convention()) {
        conv = lower(tok_.text);
        next();
    }
    expect(Tok::Semi);
    ExternalRoutine routine;
    // A DeclarationError from resolving the routine, or below from binding it, is reported as a
    // parse error at the routine's heading.
    try {
        routine = external_routine(sig, spec, symbol, conv);
    } catch (const DeclarationError& e) {
        fail_at(p, e.what());
    }
    HostFunc& host = prog_->externals.emplace_back();
    host.sig = sig;
    try {
        // Without an external_binder in the registry, unbound_external supplies the function.
        host.fn = reg_.external_binder ? reg_.external_binder(routine) : unbound_external(routine);
    } catch (const DeclarationError& e) {
        fail_at(p, e.what());
    }
    Symbol s;
    s.kind = Symbol::Host;
    s.host = &host;
    s.type = sig.result;
    declare(sig.name, std::move(s), p);
    return true;
}

// ---- types ----------------------------------------------------------------------------

// type ::= type_ident | '(' ident {',' ident} ')' | const_expr '..' const_expr
//        | 'set' 'of' type | 'array' ['[' type {',' type} ']'] 'of' type
//        | 'record' {fields ';'} 'end' | ('procedure' | 'function') params [':' type_ref]
Type* Parser::parse_type(std::pair<std::int64_t, std::int64_t>* bounds) {
    // Held for the whole call, since parse_type recurses for set bases, record fields and array
    // elements.
    Depth guard(*this);
    SourcePos p = tok_.pos;
    switch (tok_.t) {
    case Tok::LParen: {
        next();
        // Each name is declared as a Const of the new enum type whose value is its position: (Red,
        // Green, Blue) gives 0, 1 and 2.
        Type* t = new_type(Kind::Enum);
        do {
            SourcePos np = tok_.pos;
            std::string n = expect_ident();
            Symbol s;
            s.kind = Symbol::Const;
            s.type = t;
            s.cval = Value::integer(static_cast<std::int64_t>(t->enum_names.size()));
            t->enum_names.push_back(n);
            declare(n, std::move(s), np);
        } while (accept(Tok::Comma));
        expect(Tok::RParen);
        // Checked only after the whole list has been declared.
        if (t->enum_names.size() > 65536) {
            fail_at(p, "Too many enumeration values");
        }
        return t;
    }
    case Tok::Set: {
        next();
        expect(Tok::Of);
        // A low bound above the high bound marks that no subrange reported bounds. The set then
        // falls back to the base type's full range, so set of Integer fails the 0..255 check while
        // set of 'a'..'z' keeps 97..122.
        std::pair<std::int64_t, std::int64_t> range{1, 0}; // a subrange sets it
        Type* base = parse_type(&range);
        if (!is_ordinal(base)) {
            fail_at(p, "Ordinal type expected");
        }
        if (range.first > range.second) {
            range = {ord_low(base), ord_high(base)};
        }
        if (range.first < 0 || range.second > SetObj::kMaxOrdinal) {
            fail_at(p, "Sets of more than 256 values are not supported: set elements need "
                       "ordinals from 0 to 255");
        }
        Type* t = new_type(Kind::Set);
        t->elem = base;
        t->low = range.first;
        t->high = range.second;
        return t;
    }
    case Tok::Procedure:
    case Tok::Function: {
        // procedure(const S: string); function(X: Integer): Integer [of object]
        bool is_function = tok_.t == Tok::Function;
        next();
        auto sig = std::make_shared<Signature>();
        sig->params = parse_params();
        if (is_function) {
            expect(Tok::Colon);
            sig->result = parse_type_ref();
        }
        // of object is accepted and dropped. Method pointers get the same Proc type as plain
        // routine types.
        if (accept(Tok::Of)) {
            if (tok_.t != Tok::Ident || lower(tok_.text) != "object") {
                expected("'object'");
            }
            next();
        }
        Type* t = new_type(Kind::Proc);
        t->sig = std::move(sig);
        return t;
    }
    case Tok::Record: {
        next();
        Type* t = new_type(Kind::Record);
        // The semicolon after the last field group is optional: without one the loop ends and end
        // is required.
        while (tok_.t == Tok::Ident) {
            std::vector<std::string> names;
            do {
                SourcePos np = tok_.pos;
                std::string n = expect_ident();
                // Names are compared case-insensitively with the fields already stored in the
                // record.
                for (auto& f : t->fields) {
                    if (lower(f.name) == lower(n)) {
                        fail_at(np, "Duplicate identifier '" + n + "'");
                    }
                }
                names.push_back(n);
            } while (accept(Tok::Comma));
            expect(Tok::Colon);
            Type* ft = parse_type();
            for (auto& n : names) {
                t->fields.push_back(Field{n, ft});
            }
            if (!accept(Tok::Semi)) {
                break;
            }
        }
        expect(Tok::EndKw);
        return t;
    }
    case Tok::Array: {
        next();
        if (accept(Tok::Of)) {
            Type* t = new_type(Kind::DynArray);
            t->elem = parse_type();
            return t;
        }
        expect(Tok::LBracket);
        std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, Type*>> dims;
        do {
            SourcePos dp = tok_.pos;
            std::int64_t a, b;
            Type* index;
            // An identifier naming a type means its whole ordinal range. Anything else is parsed
            // as a low..high pair of constants. Int64 is rejected as an index type.
            Symbol* ts = tok_.t == Tok::Ident ? lookup(lower(tok_.text)) : nullptr;
            if (ts && ts->kind == Symbol::TypeName) {
                // array[TEnum] of ...: the whole range of an ordinal type
                next();
                index = ts->type;
                if (!is_ordinal(index) || index->kind == Kind::Int64) {
                    fail_at(dp, "Ordinal type expected");
                }
                a = ord_low(index);
                b = ord_high(index);
            } else {
                Expr* lo = parse_simple_expr();
                expect(Tok::DotDot);
                Expr* hi = parse_simple_expr();
                a = const_ordinal(lo, dp);
                b = const_ordinal(hi, dp);
                index = lo->type;
            }
            // Each dimension may hold at most 2^24 elements: [0..16777215] passes, since b - a is
            // 16777215.
            if (b < a || b - a >= (1 << 24)) {
                fail_at(dp, "Invalid array bounds");
            }
            dims.push_back({{a, b}, index});
        } while (accept(Tok::Comma));
        expect(Tok::RBracket);
        expect(Tok::Of);
        Type* elem = parse_type();
        std::int64_t total = 1;
        for (auto& d : dims) {
            total *= d.first.second - d.first.first + 1;
            // The product of the dimension lengths has the same limit: [1..4096, 1..4097] fails
            // because 4096 * 4097 exceeds 16777216.
            if (total > (1 << 24)) {
                fail_at(p, "Array too large");
            }
        }
        // Built from the last dimension backward, so array[1..2, 1..3] of T becomes array[1..2] of
        // array[1..3] of T, each level with its own bounds and index type.
        for (auto d = dims.rbegin(); d != dims.rend(); ++d) {
            Type* t = new_type(Kind::StaticArray);
            t->elem = elem;
            t->low = d->first.first;
            t->high = d->first.second;
            t->index = d->second;
            elem = t;
        }
        return elem;
    }
    case Tok::Ident: {
        std::string l = lower(tok_.text);
        if (l == "string") {
            next();
            // The length N is parsed and discarded.
            if (accept(Tok::LBracket)) { // string[N]: a short string is a string here
                parse_expr();
                expect(Tok::RBracket);
            }
            return builtin(Kind::String);
        }
        Symbol* s = lookup(l);
        if (s && s->kind == Symbol::TypeName) {
            next();
            return s->type;
        }
        // An identifier naming an ordinal constant starts a subrange, such as Low..High.
        if (s && s->kind == Symbol::Const && is_ordinal(s->type)) {
            return parse_subrange(p, bounds);
        }
        fail_at(p, "Unknown type '" + tok_.text + "'");
    }
    default:
        // An integer literal, a minus sign or a string literal starts a subrange, such as -5..5 or
        // 'a'..'z'.
        if (tok_.t == Tok::IntLit || tok_.t == Tok::Minus || tok_.t == Tok::StrLit) {
            return parse_subrange(p, bounds);
        }
        expected("Type");
    }
}

// A subrange such as 1..10 stands for its base type; bounds, when given,
// receives its bounds.
Type* Parser::parse_subrange(SourcePos p, std::pair<std::int64_t, std::int64_t>* bounds) {
    Expr* lo = parse_simple_expr();
    expect(Tok::DotDot);
    Expr* hi = parse_simple_expr();
    std::int64_t a = const_ordinal(lo, p);
    std::int64_t b = const_ordinal(hi, p);
    // Equal bounds are allowed, so 3..3 is a subrange of one value.
    if (a > b) {
        fail_at(p, "Invalid subrange: the low bound exceeds the high bound");
    }
    if (bounds) {
        *bounds = {a, b};
    }
    // The subrange stands for the low bound's type. Its limits reach the caller only through
    // bounds, so a variable of type 1..10 gets that plain ordinal type.
    return lo->type;
}

} // namespace dln::pascal
