#include "pascal/parser.h"
#include "pascal/library.h"

#include <algorithm>
#include <functional>

namespace dln::pascal {

Parser::Depth::Depth(Parser& parser) : p(parser) {
    if (++p.depth_ > kMaxNesting) {
        p.fail("Nesting too deep");
    }
}

Parser::Parser(Registry& reg, Program* prog, Preprocessor& pp)
    : reg_(reg), prog_(prog), lex_(pp), nodes_(prog ? &prog->nodes : &host_nodes_) {
    next();
}

// ---- tokens ----------------------------------------------------------------------

void Parser::next() {
    if (has_ahead_) {
        tok_ = std::move(ahead_);
        has_ahead_ = false;
    } else {
        tok_ = lex_.next();
    }
}

const Token& Parser::peek_token() {
    if (!has_ahead_) {
        ahead_ = lex_.next();
        has_ahead_ = true;
    }
    return ahead_;
}

bool Parser::accept(Tok t) {
    if (tok_.t == t) {
        next();
        return true;
    }
    return false;
}

void Parser::expect(Tok t) {
    if (tok_.t != t) {
        expected(tok_text(t));
    }
    next();
}

std::string Parser::expect_ident() {
    if (tok_.t != Tok::Ident) {
        expected("Identifier");
    }
    std::string s = tok_.text;
    next();
    return s;
}

void Parser::fail(const std::string& msg) const {
    fail_at(tok_.pos, msg);
}
void Parser::fail_at(SourcePos p, const std::string& msg) const {
    throw CompileError(p, msg);
}

void Parser::expected(const char* what) const {
    std::string found = tok_.t == Tok::Ident ? "'" + tok_.text + "'" : tok_text(tok_.t);
    fail(std::string(what) + " expected but " + found + " found");
}

// ---- scopes ----------------------------------------------------------------------

Symbol* Parser::lookup(const std::string& lname) {
    for (auto it = stmt_names_.rbegin(); it != stmt_names_.rend(); ++it) {
        if (it->first == lname) {
            return &it->second;
        }
    }
    if (locals_) {
        auto it = locals_->find(lname);
        if (it != locals_->end()) {
            return &it->second;
        }
    }
    auto it = globals_.find(lname);
    if (it != globals_.end()) {
        return &it->second;
    }
    return reg_.find(lname);
}

Symbol& Parser::declare(const std::string& name, Symbol s, SourcePos p) {
    std::string l = lower(name);
    if (!prog_) {
        try {
            return reg_.add(name, std::move(s));
        } catch (const DeclarationError& e) {
            fail_at(p, e.what());
        }
    }
    Scope& scope = locals_ ? *locals_ : globals_;
    // Script names may hide what the host registered (a variable named Word).
    if (scope.count(l)) {
        fail_at(p, "Duplicate identifier '" + name + "'");
    }
    return scope[l] = std::move(s);
}

Type* Parser::new_type(Kind k, std::string name) {
    if (!prog_) {
        return reg_.new_type(k, std::move(name));
    }
    Type& t = prog_->types.emplace_back();
    t.kind = k;
    t.name = std::move(name);
    return &t;
}

Expr* Parser::var_node(const Symbol& s, SourcePos p) {
    Expr* e;
    if (s.global) {
        e = mk<GlobalVar>(p, s.slot);
    } else if (s.mode == ParamMode::Var || s.mode == ParamMode::Out) {
        e = mk<RefParam>(p, s.slot);
    } else {
        e = mk<LocalVar>(p, s.slot);
    }
    e->type = s.type;
    return e;
}

// ---- program ---------------------------------------------------------------------

// program ::= [('program' | 'unit') ident ';'] [uses] declarations
//             ['implementation' [uses] declarations] (block | 'end') '.'
// In a unit's interface part routines are only declared (as if forward); the
// implementation part gives their bodies.
void Parser::parse_program() {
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
    interface_part_ = accept(Tok::Interface);
    parse_uses();
    parse_declarations(false);
    interface_part_ = false;
    if (accept(Tok::Implementation)) {
        parse_uses();
        parse_declarations(false);
    }
    for (auto& [name, sym] : globals_) {
        if (sym.k == Symbol::Func && !sym.fn->body) {
            fail_at(sym.fn->pos, "Unsatisfied forward declaration '" + sym.fn->sig.name + "'");
        }
    }
    SourcePos p = tok_.pos;
    if (tok_.t == Tok::Begin) {
        prog_->main = parse_block();
    } else {
        expect(Tok::End_);
        prog_->main = mk<Block>(p);
    }
    if (tok_.t != Tok::Dot) {
        expected("'.'");
    }
    // Text after "end." is ignored, as the reference does.
}

void Parser::parse_declarations(bool in_routine) {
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

void Parser::parse_const_section() {
    while (tok_.t == Tok::Ident) {
        SourcePos p = tok_.pos;
        std::string name = expect_ident();
        if (accept(Tok::Colon)) {
            fail_at(p, "Typed constants are not supported; use a variable");
        }
        expect(Tok::Eq);
        Expr* e = parse_expr();
        if (dynamic_cast<SetBuild*>(e)) {
            e = fold(e); // const Vowels = ['a', 'e', 'i', 'o', 'u'];
        }
        if (!e->is_const()) {
            fail_at(p, "Constant expression expected");
        }
        Symbol s;
        s.k = Symbol::Const;
        s.type = e->type;
        s.cval = static_cast<ConstExpr*>(e)->v;
        declare(name, std::move(s), p);
        expect(Tok::Semi);
    }
}

void Parser::parse_type_section() {
    while (tok_.t == Tok::Ident) {
        SourcePos p = tok_.pos;
        std::string name = expect_ident();
        expect(Tok::Eq);
        Type* t = parse_type();
        if (t->name.empty()) {
            t->name = name;
        }
        Symbol s;
        s.k = Symbol::TypeName;
        s.type = t;
        declare(name, std::move(s), p);
        expect(Tok::Semi);
    }
}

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
            if (in_routine || names.size() != 1) {
                fail("Initial values are allowed only for single global variables");
            }
            SourcePos p = tok_.pos;
            next();
            init = parse_expr();
            if (!init->is_const()) {
                fail_at(p, "Constant expression expected");
            }
            init = fold(coerce(init, t, p));
        }
        for (auto& [name, p] : names) {
            Symbol s = new_variable(t, in_routine);
            if (init) {
                // An initialised global: its value is set before the main block.
                Expr* target = mk<GlobalVar>(p, s.slot);
                target->type = t;
                prog_->global_init_code.push_back(make_assign(target, init, p));
            }
            declare(name, std::move(s), p);
        }
        expect(Tok::Semi);
    }
}

std::vector<Param> Parser::parse_params() {
    std::vector<Param> params;
    if (!accept(Tok::LParen)) {
        return params;
    }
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
        Param prm{std::string(), t, mode, false, Value()};
        if (tok_.t == Tok::Eq) {
            SourcePos dp = tok_.pos;
            next();
            if (names.size() != 1 || mode == ParamMode::Var || mode == ParamMode::Out) {
                fail_at(dp, "Default value allowed only for a single value or const parameter");
            }
            Expr* v = fold(coerce(parse_expr(), t, dp));
            if (!v->is_const()) {
                fail_at(dp, "Constant expression expected");
            }
            prm.has_default = true;
            prm.default_value = static_cast<ConstExpr*>(v)->v;
        } else if (!params.empty() && params.back().has_default) {
            fail_at(tok_.pos, "Default value required for '" + names[0] + "'");
        }
        for (auto& n : names) {
            prm.name = n;
            params.push_back(prm);
        }
        if (params.size() > 64) {
            fail("Too many parameters");
        }
    } while (accept(Tok::Semi));
    expect(Tok::RParen);
    return params;
}

Type* Parser::parse_type_ref() {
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
        return T(Kind::String);
    }
    SourcePos p = tok_.pos;
    std::string name = expect_ident();
    Symbol* s = lookup(lower(name));
    if (!s || s->k != Symbol::TypeName) {
        fail_at(p, "Unknown type '" + name + "'");
    }
    return s->type;
}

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
    if (tok_.t != Tok::End) {
        expected("end of declaration");
    }
    return sig;
}

Type* Parser::parse_host_type(const std::string& name) {
    Type* t = parse_type();
    accept(Tok::Semi);
    if (tok_.t != Tok::End) {
        expected("end of declaration");
    }
    if (t->name.empty()) {
        t->name = name;
    }
    return t;
}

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
    if (tok_.t != Tok::End) {
        expected("end of declaration");
    }
    return p;
}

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

    std::string lname = lower(name);
    FuncInfo* fn = nullptr;
    auto it = globals_.find(lname);
    if (it != globals_.end() && it->second.k == Symbol::Func && !it->second.fn->body) {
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
        s.k = Symbol::Func;
        s.fn = fn;
        s.type = sig.result;
        declare(name, std::move(s), p);
    }
    if (interface_part_) {
        return;
    }
    if (tok_.t == Tok::Ident && lower(tok_.text) == "forward") {
        next();
        expect(Tok::Semi);
        return;
    }
    if (tok_.t == Tok::Ident && lower(tok_.text) == "external") {
        fail("External routines are not supported yet");
    }

    Scope scope;
    locals_ = &scope;
    cur_fn_ = fn;
    fn->frame_size = 1;
    fn->inits.clear();
    if (sig.result) {
        Symbol r;
        r.k = Symbol::Var;
        r.type = sig.result;
        r.slot = 0;
        scope["result"] = r;
        if (needs_init(sig.result)) {
            fn->inits.emplace_back(0, sig.result);
        }
    }
    for (const Param& prm : sig.params) {
        Symbol s;
        s.k = Symbol::Var;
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
    fn->body = body;
    locals_ = nullptr;
    cur_fn_ = nullptr;
}

Type* Parser::parse_type(std::pair<std::int64_t, std::int64_t>* bounds) {
    Depth guard(*this);
    SourcePos p = tok_.pos;
    switch (tok_.t) {
    case Tok::LParen: {
        next();
        Type* t = new_type(Kind::Enum);
        do {
            SourcePos np = tok_.pos;
            std::string n = expect_ident();
            Symbol s;
            s.k = Symbol::Const;
            s.type = t;
            s.cval = Value::integer(static_cast<std::int64_t>(t->enum_names.size()));
            t->enum_names.push_back(n);
            declare(n, std::move(s), np);
        } while (accept(Tok::Comma));
        expect(Tok::RParen);
        if (t->enum_names.size() > 65536) {
            fail_at(p, "Too many enumeration values");
        }
        return t;
    }
    case Tok::Set: {
        next();
        expect(Tok::Of);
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
        while (tok_.t == Tok::Ident) {
            std::vector<std::string> names;
            do {
                SourcePos np = tok_.pos;
                std::string n = expect_ident();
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
        expect(Tok::End_);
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
            Symbol* ts = tok_.t == Tok::Ident ? lookup(lower(tok_.text)) : nullptr;
            if (ts && ts->k == Symbol::TypeName) {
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
            if (total > (1 << 24)) {
                fail_at(p, "Array too large");
            }
        }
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
            if (accept(Tok::LBracket)) { // string[N]: a short string is a string here
                parse_expr();
                expect(Tok::RBracket);
            }
            return T(Kind::String);
        }
        Symbol* s = lookup(l);
        if (s && s->k == Symbol::TypeName) {
            next();
            return s->type;
        }
        if (s && s->k == Symbol::Const && is_ordinal(s->type)) {
            return parse_subrange(p, bounds);
        }
        fail_at(p, "Unknown type '" + tok_.text + "'");
    }
    default:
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
    if (a > b) {
        fail_at(p, "Invalid subrange: the low bound exceeds the high bound");
    }
    if (bounds) {
        *bounds = {a, b};
    }
    return lo->type;
}

// ---- statements ------------------------------------------------------------------

bool Parser::starts_statement(Tok t) const {
    switch (t) {
    case Tok::Ident:
    case Tok::Begin:
    case Tok::If:
    case Tok::Case:
    case Tok::For:
    case Tok::While:
    case Tok::Repeat:
    case Tok::Try:
    case Tok::Raise:
    case Tok::LParen:
        return true;
    default:
        return false;
    }
}

Block* Parser::parse_stmt_list(std::initializer_list<Tok> enders, SourcePos p) {
    Block* b = mk<Block>(p);
    auto is_end = [&](Tok t) { return std::find(enders.begin(), enders.end(), t) != enders.end(); };
    for (;;) {
        if (is_end(tok_.t)) {
            break;
        }
        if (tok_.t == Tok::Semi && peek_token().t == Tok::Else) {
            fail("';' not allowed before 'else'"); // an if's else, as Delphi says it
        }
        if (accept(Tok::Semi)) {
            continue;
        }
        Stmt* s = parse_statement();
        if (s) {
            b->body.push_back(s);
        }
        if (tok_.t == Tok::Semi && peek_token().t == Tok::Else) {
            fail("';' not allowed before 'else'");
        }
        if (accept(Tok::Semi)) {
            continue;
        }
        if (is_end(tok_.t)) {
            break;
        }
        if (tok_.t == Tok::End) {
            expected(tok_text(*enders.begin()));
        }
        if (!starts_statement(tok_.t)) {
            expected("';'");
        }
        // Simple statements may omit the separating semicolon.
    }
    return b;
}

Block* Parser::parse_block() {
    Depth guard(*this);
    SourcePos p = tok_.pos;
    expect(Tok::Begin);
    Block* b = parse_stmt_list({Tok::End_}, p);
    expect(Tok::End_);
    return b;
}

Stmt* Parser::parse_statement() {
    Depth guard(*this);
    switch (tok_.t) {
    case Tok::Begin:
        return parse_block();
    case Tok::If:
        return parse_if();
    case Tok::While:
        return parse_while();
    case Tok::Repeat:
        return parse_repeat();
    case Tok::For:
        return parse_for();
    case Tok::Case:
        return parse_case();
    case Tok::Try:
        return parse_try();
    case Tok::Raise:
        return parse_raise();
    case Tok::With:
        return parse_with();
    case Tok::Goto:
        fail("'goto' is not supported");
    case Tok::Ident:
    case Tok::LParen:
        return parse_simple();
    default:
        return nullptr; // the empty statement
    }
}

Stmt* Parser::parse_if() {
    SourcePos p = tok_.pos;
    next();
    Expr* c = coerce(parse_expr(), T(Kind::Boolean), p);
    expect(Tok::Then);
    Stmt* t = parse_statement();
    Stmt* e = nullptr;
    if (accept(Tok::Else)) {
        e = parse_statement();
    }
    return mk<If>(p, c, t, e);
}

Stmt* Parser::parse_while() {
    SourcePos p = tok_.pos;
    next();
    Expr* c = coerce(parse_expr(), T(Kind::Boolean), p);
    expect(Tok::Do);
    ++loop_depth_;
    Stmt* body = parse_statement();
    --loop_depth_;
    return mk<While>(p, c, body);
}

Stmt* Parser::parse_repeat() {
    SourcePos p = tok_.pos;
    next();
    ++loop_depth_;
    Block* body = parse_stmt_list({Tok::Until}, p);
    --loop_depth_;
    expect(Tok::Until);
    Expr* c = coerce(parse_expr(), T(Kind::Boolean), p);
    return mk<Repeat>(p, body, c);
}

Stmt* Parser::parse_for() {
    SourcePos p = tok_.pos;
    next();
    SourcePos vp = tok_.pos;
    std::string name = expect_ident();
    Symbol* s = lookup(lower(name));
    if (!s) {
        fail_at(vp, "Unknown identifier '" + name + "'");
    }
    if (s->k != Symbol::Var) {
        fail_at(vp, "Variable required");
    }
    if (!is_ordinal(s->type)) {
        fail_at(vp, "Ordinal variable required");
    }
    Expr* var = var_node(*s, vp);
    expect(Tok::Assign);
    Expr* start = coerce(parse_expr(), s->type, p);
    bool down = false;
    if (accept(Tok::Downto)) {
        down = true;
    } else {
        expect(Tok::To);
    }
    Expr* limit = coerce(parse_expr(), s->type, p);
    expect(Tok::Do);
    ++loop_depth_;
    Stmt* body = parse_statement();
    --loop_depth_;
    Kind k =
        s->type->kind == Kind::Enum || s->type->kind == Kind::Boolean ? Kind::Int64 : s->type->kind;
    return mk<ForInt>(p, var, start, limit, body, down, k,
                      down ? ord_low(s->type) : ord_high(s->type));
}

Stmt* Parser::parse_case() {
    SourcePos p = tok_.pos;
    next();
    Expr* sel = parse_expr();
    bool strings = sel->type->kind == Kind::String;
    if (!strings && !is_ordinal(sel->type)) {
        fail_at(p, "Ordinal or string expression expected");
    }
    expect(Tok::Of);
    Case* c = mk<Case>(p, sel, strings);
    while (tok_.t != Tok::End_ && tok_.t != Tok::Else) {
        CaseBranch br;
        do {
            SourcePos lp = tok_.pos;
            Expr* lo = coerce(parse_expr(), sel->type, lp);
            Expr* hi = lo;
            if (accept(Tok::DotDot)) {
                hi = coerce(parse_expr(), sel->type, lp);
            }
            lo = fold(lo);
            hi = fold(hi);
            if (!lo->is_const() || !hi->is_const()) {
                fail_at(lp, "Constant expression expected");
            }
            br.labels.emplace_back(static_cast<ConstExpr*>(lo)->v, static_cast<ConstExpr*>(hi)->v);
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        br.body = parse_statement();
        c->branches.push_back(std::move(br));
        if (!accept(Tok::Semi)) {
            break;
        }
    }
    if (accept(Tok::Else)) {
        c->else_s = parse_stmt_list({Tok::End_}, tok_.pos);
    }
    expect(Tok::End_);
    return c;
}

Stmt* Parser::parse_try() {
    SourcePos p = tok_.pos;
    next();
    Block* body = parse_stmt_list({Tok::Except, Tok::Finally}, p);
    if (accept(Tok::Finally)) {
        Block* fin = parse_stmt_list({Tok::End_}, tok_.pos);
        expect(Tok::End_);
        return mk<TryFinally>(p, body, fin);
    }
    expect(Tok::Except);
    Stmt* result;
    ++except_depth_;
    if (tok_.t == Tok::Ident && lower(tok_.text) == "on") {
        result = parse_on_handlers(p, body);
    } else {
        Block* handler = parse_stmt_list({Tok::End_, Tok::Finally}, tok_.pos);
        result = mk<TryExcept>(p, body, handler);
    }
    --except_depth_;
    if (accept(Tok::Finally)) { // try..except..finally..end
        Block* fin = parse_stmt_list({Tok::End_}, tok_.pos);
        Block* inner = mk<Block>(p);
        inner->body.push_back(result);
        result = mk<TryFinally>(p, inner, fin);
    }
    expect(Tok::End_);
    return result;
}

// on [E:] Class do Statement; ... [else Statements]
Stmt* Parser::parse_on_handlers(SourcePos p, Block* body) {
    const ClassInfo* base = reg_.find_class("exception");
    auto* node = mk<TryExceptOn>(p, body, base);
    for (const ErrorClass& c : error_classes()) {
        if (const ClassInfo* cls = reg_.find_class(lower(c.name))) {
            node->error_classes.push_back(cls);
        }
    }
    while (tok_.t == Tok::Ident && lower(tok_.text) == "on") {
        next();
        SourcePos np = tok_.pos;
        std::string name = expect_ident();
        std::string var_name;
        if (accept(Tok::Colon)) {
            var_name = name;
            np = tok_.pos;
            name = expect_ident();
        }
        Symbol* cs = lookup(lower(name));
        if (!cs || cs->k != Symbol::TypeName || cs->type->kind != Kind::Class) {
            fail_at(np, "Exception class expected");
        }
        TryExceptOn::Clause clause{cs->type->cls, nullptr, nullptr};
        if (!var_name.empty()) {
            clause.var = hidden_var(cs->type, np);
            Symbol v;
            v.k = Symbol::Var;
            v.type = cs->type;
            if (auto* g = dynamic_cast<GlobalVar*>(clause.var)) {
                v.global = true;
                v.slot = g->slot;
            } else {
                v.slot = static_cast<LocalVar*>(clause.var)->slot;
            }
            stmt_names_.emplace_back(lower(var_name), std::move(v));
        }
        expect(Tok::Do);
        clause.body = parse_statement();
        if (!var_name.empty()) {
            stmt_names_.pop_back();
        }
        node->clauses.push_back(clause);
        if (!accept(Tok::Semi)) {
            break;
        }
    }
    if (accept(Tok::Else)) {
        node->else_s = parse_stmt_list({Tok::End_, Tok::Finally}, tok_.pos);
    }
    return node;
}

Stmt* Parser::parse_raise() {
    SourcePos p = tok_.pos;
    next();
    Raise* r = mk<Raise>(p);
    if (tok_.t == Tok::Semi || tok_.t == Tok::End_ || tok_.t == Tok::Else || tok_.t == Tok::Until ||
        tok_.t == Tok::Except || tok_.t == Tok::Finally) {
        return r; // re-raise
    }
    // raise Exception.Create('text') / raise E / raise <string expression>
    SourcePos ep = tok_.pos;
    Expr* e = parse_expr();
    if (e->type->kind == Kind::Class) {
        const ClassInfo* base = reg_.find_class("exception");
        if (!base || !e->type->cls->derives_from(base)) {
            fail_at(ep, "Exception object expected");
        }
        r->object = e;
        return r;
    }
    r->param = coerce(e, T(Kind::String), ep);
    r->kind = const_int(static_cast<std::int64_t>(ErrorType::erException), T(Kind::Integer), ep);
    return r;
}

// with A, B do S: the fields of records and the members of objects named by A
// and B are in scope for S, B's first. An object is evaluated once into a
// hidden slot; a record variable is reached through its designator on each
// use, so the fields are written in place; any other record (a function
// result) is copied into a hidden slot first.
Stmt* Parser::parse_with() {
    SourcePos p = tok_.pos;
    next();
    Block* b = mk<Block>(p);
    std::size_t opened = 0;
    do {
        SourcePos ep = tok_.pos;
        Expr* e = parse_expr();
        Kind k = e->type->kind;
        if (k != Kind::Record && k != Kind::Class) {
            fail_at(ep, "Record or object expected");
        }
        if (k == Kind::Class || !e->is_lvalue()) {
            Expr* tmp = hidden_var(e->type, ep);
            b->body.push_back(make_assign(tmp, e, ep));
            e = tmp;
        }
        withs_.push_back(e);
        ++opened;
    } while (accept(Tok::Comma));
    expect(Tok::Do);
    Stmt* body = parse_statement();
    withs_.resize(withs_.size() - opened);
    if (body) {
        b->body.push_back(body);
    }
    return b;
}

Expr* Parser::hidden_var(Type* t, SourcePos p) {
    return var_node(new_variable(t, cur_fn_ != nullptr), p);
}

Symbol Parser::new_variable(Type* t, bool in_routine) {
    Symbol s;
    s.k = Symbol::Var;
    s.type = t;
    if (in_routine) {
        s.slot = cur_fn_->frame_size++;
        if (needs_init(t)) {
            cur_fn_->inits.emplace_back(s.slot, t);
        }
    } else {
        s.global = true;
        s.slot = prog_->global_count++;
        if (needs_init(t)) {
            prog_->global_inits.emplace_back(s.slot, t);
        }
    }
    return s;
}

// The innermost open `with` naming a field (its index) or a member (-1) so
// called; nullptr when none does.
std::pair<Expr*, int> Parser::find_with(const std::string& lname) const {
    for (auto it = withs_.rbegin(); it != withs_.rend(); ++it) {
        Expr* base = *it;
        if (base->type->kind == Kind::Record) {
            const auto& fields = base->type->fields;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (lower(fields[i].name) == lname) {
                    return {base, static_cast<int>(i)};
                }
            }
        } else if (base->type->cls->find_method(lname) || base->type->cls->find_prop(lname)) {
            return {base, -1};
        }
    }
    return {nullptr, -1};
}

Expr* Parser::with_member(SourcePos p) {
    auto [base, field] = find_with(lower(tok_.text));
    if (!base) {
        return nullptr;
    }
    if (field < 0) {
        return parse_member(base, base->type->cls, p);
    }
    next();
    Expr* e = mk<FieldAccess>(p, base, field);
    e->type = base->type->fields[static_cast<std::size_t>(field)].type;
    return e;
}

Expr* Parser::require_lvalue(Expr* e, SourcePos p) {
    if (!e->is_lvalue()) {
        fail_at(p, "Variable required");
    }
    return e;
}

Stmt* Parser::make_assign(Expr* target, Expr* value, SourcePos p) {
    Type* t = target->type;
    value = coerce(value, t, p);
    if (is_ordinal(t) || (t->kind == Kind::Set && !is_big_set(t)) || t->kind == Kind::Class ||
        t->kind == Kind::Proc) {
        if (t->kind == Kind::Class) {
            return mk<Assign>(p, target, value);
        }
        if (auto* lv = dynamic_cast<LocalVar*>(target)) {
            return mk<AssignLocalInt>(p, lv->slot, value);
        }
        if (auto* gv = dynamic_cast<GlobalVar*>(target)) {
            return mk<AssignGlobalInt>(p, gv->slot, value);
        }
        return mk<AssignInt>(p, target, value);
    }
    if (t->kind == Kind::Real) {
        return mk<AssignReal>(p, target, value);
    }
    if (t->kind == Kind::String) {
        // S := S + X appends in place.
        if (auto* cat = dynamic_cast<StrConcat*>(value)) {
            auto same_var = [&](Expr* a, Expr* b) {
                if (auto* x = dynamic_cast<LocalVar*>(a)) {
                    auto* y = dynamic_cast<LocalVar*>(b);
                    return y && x->slot == y->slot;
                }
                if (auto* x = dynamic_cast<GlobalVar*>(a)) {
                    auto* y = dynamic_cast<GlobalVar*>(b);
                    return y && x->slot == y->slot;
                }
                if (auto* x = dynamic_cast<RefParam*>(a)) {
                    auto* y = dynamic_cast<RefParam*>(b);
                    return y && x->slot == y->slot;
                }
                return false;
            };
            // Pieces must not change S behind our back: no script calls, no
            // var arguments.
            std::function<bool(const Node*)> pure = [&](const Node* n) {
                if (!n || dynamic_cast<const ScriptCall*>(n)) {
                    return n == nullptr;
                }
                const Signature* sig = nullptr;
                if (auto* h = dynamic_cast<const HostCall*>(n)) {
                    sig = &h->fn->sig;
                } else if (auto* m = dynamic_cast<const MethodCall*>(n)) {
                    sig = m->sig;
                }
                if (sig) {
                    for (std::size_t i = 0; i < sig->params.size(); ++i) {
                        if (sig->by_ref(i)) {
                            return false;
                        }
                    }
                }
                for (const Node* k : n->kids()) {
                    if (k && !pure(k)) {
                        return false;
                    }
                }
                return true;
            };
            std::vector<Expr*> pieces; // collected right to left
            pieces.reserve(AppendStr::kMaxPieces);
            pieces.push_back(cat->r);
            Expr* left = cat->l;
            while (pieces.size() < AppendStr::kMaxPieces) {
                auto* inner = dynamic_cast<StrConcat*>(left);
                if (!inner) {
                    break;
                }
                pieces.push_back(inner->r);
                left = inner->l;
            }
            std::reverse(pieces.begin(), pieces.end());
            bool all_pure = true;
            for (Expr* piece : pieces) {
                all_pure = all_pure && pure(piece);
            }
            if (same_var(left, target) && (pieces.size() == 1 || all_pure)) {
                return mk<AppendStr>(p, target, std::move(pieces));
            }
        }
    }
    return mk<Assign>(p, target, value);
}

Stmt* Parser::parse_simple() {
    SourcePos p = tok_.pos;
    if (tok_.t == Tok::Ident) {
        std::string l = lower(tok_.text);
        Symbol* s = lookup(l);
        if (s && s->k == Symbol::Intrin) {
            if (s->intrinsic == Intrinsic::Break || s->intrinsic == Intrinsic::Continue) {
                if (loop_depth_ == 0) {
                    fail(std::string("'") + tok_.text + "' outside a loop");
                }
                Flow fl = s->intrinsic == Intrinsic::Break ? Flow::Break : Flow::Continue;
                next();
                return mk<FlowStmt>(p, fl);
            }
            if (s->intrinsic == Intrinsic::Exit) {
                next();
                if (accept(Tok::LParen)) {
                    if (!cur_fn_ || !cur_fn_->sig.result) {
                        fail_at(p, "Exit with a value outside a function");
                    }
                    Expr* v = parse_expr();
                    expect(Tok::RParen);
                    Expr* res = mk<LocalVar>(p, 0);
                    res->type = cur_fn_->sig.result;
                    Block* b = mk<Block>(p);
                    b->body.push_back(make_assign(res, v, p));
                    b->body.push_back(mk<FlowStmt>(p, Flow::Exit));
                    return b;
                }
                return mk<FlowStmt>(p, Flow::Exit);
            }
        }
    }
    Expr* e = parse_expr();
    if (tok_.t == Tok::Assign) {
        SourcePos ap = tok_.pos;
        next();
        Expr* value;
        const Symbol* named = tok_.t == Tok::Ident && !find_with(lower(tok_.text)).first
                                  ? lookup(lower(tok_.text))
                                  : nullptr;
        if (e->type->kind == Kind::Proc && named && named->k == Symbol::Func &&
            peek_token().t != Tok::LParen) {
            value = routine_address(tok_.pos); // P := Routine, without '@'
        } else {
            value = parse_expr();
        }
        if (auto* mc = dynamic_cast<MethodCall*>(e); mc && mc->prop) {
            if (!mc->prop->setter) {
                fail_at(ap, "Property '" + mc->prop->name + "' is read-only");
            }
            MethodCall* set = mk<MethodCall>(p);
            set->obj = mc->obj;
            set->cls = mc->cls;
            set->sig = &mc->prop->set_sig;
            set->fn = &mc->prop->setter;
            set->args = mc->args;
            set->args.push_back(coerce(value, mc->prop->type, ap));
            set->label = "set " + mc->prop->name;
            set->type = T(Kind::Void);
            return mk<ExprStmt>(p, set);
        }
        if (auto* si = dynamic_cast<StrIndex*>(e)) {
            require_lvalue(si->base, ap);
            return mk<StrSetChar>(p, si->base, si->idx, coerce(value, T(Kind::Char), ap));
        }
        if (!e->is_lvalue()) {
            fail_at(ap, "Left side cannot be assigned to");
        }
        return make_assign(e, value, ap);
    }
    if (e->type->kind == Kind::Proc) { // P; calls a procedural variable without arguments
        e = proc_call(e, p);
    }
    if (!dynamic_cast<ScriptCall*>(e) && !dynamic_cast<HostCall*>(e) &&
        !dynamic_cast<MethodCall*>(e) && !dynamic_cast<IntrinsicExpr*>(e)) {
        fail_at(p, "Statement expected");
    }
    if (auto* ie = dynamic_cast<IntrinsicExpr*>(e)) {
        return mk<IntrinsicStmt>(p, ie);
    }
    return mk<ExprStmt>(p, e);
}

// ---- expressions -----------------------------------------------------------------

// expr ::= simple_expr {('=' | '<>' | '<' | '<=' | '>' | '>=' | 'in' | 'is') simple_expr}
Expr* Parser::parse_expr() {
    Depth guard(*this);
    Expr* l = parse_simple_expr();
    for (;;) {
        Tok op = tok_.t;
        if (op != Tok::Eq && op != Tok::Ne && op != Tok::Lt && op != Tok::Le && op != Tok::Gt &&
            op != Tok::Ge && op != Tok::In && op != Tok::Is) {
            return l;
        }
        SourcePos p = tok_.pos;
        next();
        if (op == Tok::Is) {
            l = class_test(l, p, false);
            continue;
        }
        Expr* r = parse_simple_expr();
        l = binary(op, l, r, p);
    }
}

Expr* Parser::apply_sign(bool negative, Expr* e, SourcePos p, const char* error) {
    Kind k = e->type->kind;
    if (k == Kind::Variant) {
        if (!negative) {
            return e;
        }
        Expr* r = mk<VarUnary>(p, e, true);
        r->type = e->type;
        return r;
    }
    if (!is_numeric(e->type)) {
        fail_at(p, error);
    }
    if (!negative) {
        return e;
    }
    Expr* r;
    if (k == Kind::Real) {
        r = mk<Unary>(p, Unary::NegReal, Kind::Real, e);
        r->type = T(Kind::Real);
    } else {
        Kind rk = k == Kind::Int64 || k == Kind::Cardinal ? Kind::Int64 : Kind::Integer;
        r = mk<Unary>(p, Unary::NegInt, rk, e);
        r->type = T(rk);
    }
    return fold(r);
}

// simple_expr ::= term {('+' | '-' | 'or' | 'xor') term}
// A leading sign belongs to the first operand, as the reference reads it:
// `-1 and $FF` is 255 (parse_factor takes the sign).
Expr* Parser::parse_simple_expr() {
    Depth guard(*this);
    Expr* l = parse_term();
    for (;;) {
        Tok op = tok_.t;
        if (op != Tok::Plus && op != Tok::Minus && op != Tok::Or && op != Tok::Xor) {
            return l;
        }
        SourcePos op_pos = tok_.pos;
        next();
        Expr* r = parse_term();
        l = binary(op, l, r, op_pos);
    }
}

// term ::= factor {('*' | '/' | 'div' | 'mod' | 'and' | 'shl' | 'shr' | 'as') factor}
Expr* Parser::parse_term() {
    Expr* l = parse_factor();
    for (;;) {
        Tok op = tok_.t;
        if (op != Tok::Star && op != Tok::Slash && op != Tok::Div && op != Tok::Mod &&
            op != Tok::And && op != Tok::Shl && op != Tok::Shr && op != Tok::As) {
            return l;
        }
        SourcePos p = tok_.pos;
        next();
        if (op == Tok::As) {
            l = class_test(l, p, true);
            continue;
        }
        Expr* r = parse_factor();
        l = binary(op, l, r, p);
    }
}

// `obj is TClass` / `obj as TClass`: the object's class is checked when it runs.
Expr* Parser::class_test(Expr* obj, SourcePos p, bool cast) {
    if (obj->type->kind != Kind::Class) {
        fail_at(p, std::string("Object expected before '") + (cast ? "as" : "is") + "'");
    }
    SourcePos tp = tok_.pos;
    std::string name = expect_ident();
    Symbol* s = lookup(lower(name));
    if (!s || s->k != Symbol::TypeName || s->type->kind != Kind::Class) {
        fail_at(tp, "Class type expected");
    }
    Expr* e = mk<ClassTest>(p, obj, s->type->cls, cast);
    e->type = cast ? s->type : T(Kind::Boolean);
    return e;
}

Expr* Parser::const_int(std::int64_t v, Type* t, SourcePos p) {
    auto* c = mk<ConstExpr>(p);
    c->v = Value::integer(v);
    c->type = t;
    return c;
}

Expr* Parser::const_value(Value v, Type* t, SourcePos p) {
    auto* c = mk<ConstExpr>(p);
    c->v = std::move(v);
    c->type = t;
    return c;
}

std::int64_t Parser::const_ordinal(Expr* e, SourcePos p) {
    e = fold(e);
    if (!e->is_const() || !is_ordinal(e->type)) {
        fail_at(p, "Ordinal constant expected");
    }
    return static_cast<ConstExpr*>(e)->v.i;
}

Expr* Parser::parse_factor() {
    Depth guard(*this);
    SourcePos p = tok_.pos;
    switch (tok_.t) {
    case Tok::IntLit: {
        std::int64_t v = tok_.ival;
        next();
        bool small = v >= INT32_MIN && v <= INT32_MAX;
        return const_int(v, T(small ? Kind::Integer : Kind::Int64), p);
    }
    case Tok::RealLit: {
        double d = tok_.rval;
        next();
        return const_value(Value::real(d), T(Kind::Real), p);
    }
    case Tok::StrLit: {
        std::string s = tok_.text;
        next();
        if (s.size() == 1) {
            return const_int(static_cast<unsigned char>(s[0]), T(Kind::Char), p);
        }
        return const_value(make_str(std::move(s)), T(Kind::String), p);
    }
    case Tok::Nil:
        next();
        return const_int(0, T(Kind::Nil), p);
    case Tok::LParen: {
        next();
        Expr* e = parse_expr();
        expect(Tok::RParen);
        return parse_designator(e);
    }
    case Tok::LBracket:
        return parse_set_literal();
    case Tok::At: {
        next();
        return routine_address(p);
    }
    case Tok::Minus:
    case Tok::Plus: {
        // -x, and a sign after an operator: 7 div -2
        bool neg = tok_.t == Tok::Minus;
        next();
        return apply_sign(neg, parse_factor(), p, "Number expected after the sign");
    }
    case Tok::Not: {
        next();
        Expr* e = parse_factor();
        Expr* r;
        if (e->type->kind == Kind::Variant) {
            r = mk<VarUnary>(p, e, false);
            r->type = e->type;
            return r;
        }
        if (e->type->kind == Kind::Boolean) {
            r = mk<Unary>(p, Unary::NotBool, Kind::Boolean, e);
            r->type = T(Kind::Boolean);
        } else if (is_integer(e->type)) {
            Kind k = e->type->kind;
            if (k != Kind::Int64 && k != Kind::Cardinal) {
                k = Kind::Integer;
            }
            r = mk<Unary>(p, Unary::NotBits, k, e);
            r->type = T(k);
        } else {
            fail_at(p, "Type mismatch: 'not' needs a Boolean or an integer");
        }
        return fold(r);
    }
    case Tok::Ident:
        return parse_ident_factor();
    default:
        expected("Expression");
    }
}

// The routine named by tok_ as a procedural value.
Expr* Parser::routine_address(SourcePos p) {
    SourcePos np = tok_.pos;
    std::string name = expect_ident();
    Symbol* s = lookup(lower(name));
    if (!s || s->k != Symbol::Func) {
        fail_at(np, "Script routine expected after '@'");
    }
    Type* t = new_type(Kind::Proc);
    t->sig = std::make_shared<Signature>(s->fn->sig);
    return const_int(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(s->fn)), t, p);
}

bool Parser::same_signature(const Signature& a, const Signature& b) const {
    auto same_type = [](const Type* x, const Type* y) {
        if (x == y) {
            return true;
        }
        if (!x || !y || x->kind != y->kind) {
            return false;
        }
        switch (x->kind) {
        case Kind::Enum:
        case Kind::Record:
        case Kind::StaticArray:
        case Kind::DynArray:
        case Kind::Set:
        case Kind::Class:
        case Kind::Proc:
            return false;
        default:
            return true;
        }
    };
    if (a.params.size() != b.params.size() || !same_type(a.result, b.result)) {
        return false;
    }
    for (std::size_t i = 0; i < a.params.size(); ++i) {
        if (a.by_ref(i) != b.by_ref(i) || !same_type(a.params[i].type, b.params[i].type)) {
            return false;
        }
    }
    return true;
}

Expr* Parser::proc_call(Expr* target, SourcePos p) {
    const Signature& sig = *target->type->sig;
    auto* c = mk<ProcCall>(p, target);
    c->args = parse_args(sig.params, type_name(target->type), p, Tok::LParen, Tok::RParen, true);
    c->plan(sig);
    c->type = sig.result ? sig.result : T(Kind::Void);
    return c;
}

Expr* Parser::parse_set_literal() {
    SourcePos p = tok_.pos;
    expect(Tok::LBracket);
    auto* sb = mk<SetBuild>(p);
    Type* elem = nullptr;
    if (!accept(Tok::RBracket)) {
        do {
            SourcePos ep = tok_.pos;
            Expr* a = parse_expr();
            Expr* b = nullptr;
            if (accept(Tok::DotDot)) {
                b = parse_expr();
            }
            if (!elem) {
                elem = a->type;
            }
            sb->items.emplace_back(a, b);
            (void)ep;
        } while (accept(Tok::Comma));
        expect(Tok::RBracket);
    }
    Type* t = new_type(elem ? Kind::Set : Kind::EmptySet);
    t->elem = elem;
    if (elem && is_ordinal(elem)) { // on its own, a literal holds what any set can
        t->high = std::min(ord_high(elem), SetObj::kMaxOrdinal);
    }
    sb->type = t;
    sb->big = is_big_set(t);
    return sb;
}

Expr* Parser::parse_ident_factor() {
    SourcePos p = tok_.pos;
    if (!withs_.empty()) {
        if (Expr* e = with_member(p)) {
            return parse_designator(e);
        }
    }
    std::string name = tok_.text;
    std::string l = lower(name);
    Symbol* s = lookup(l);
    if (!s) {
        fail("Unknown identifier '" + name + "'");
    }
    next();
    switch (s->k) {
    case Symbol::Var:
        return parse_designator(var_node(*s, p));
    case Symbol::Const:
        return parse_designator(const_value(s->cval, s->type, p));
    case Symbol::Func:
        return parse_designator(parse_call_args_script(s->fn, p));
    case Symbol::Host: {
        auto* c = mk<HostCall>(p);
        c->fn = s->host;
        c->args =
            parse_args(s->host->sig.params, s->host->sig.name, p, Tok::LParen, Tok::RParen, true);
        c->type = s->host->sig.result ? s->host->sig.result : T(Kind::Void);
        return parse_designator(c);
    }
    case Symbol::Intrin:
        return parse_designator(parse_intrinsic(s->intrinsic, p, name));
    case Symbol::TypeName: {
        Type* t = s->type;
        if (t->kind == Kind::Class && tok_.t == Tok::Dot) {
            next();
            SourcePos mp = tok_.pos;
            std::string mname = expect_ident();
            const ClassInfo* exception = reg_.find_class("exception");
            bool create_fmt =
                lower(mname) == "createfmt" && exception && t->cls->derives_from(exception);
            const Method* m = t->cls->find_method(create_fmt ? "create" : lower(mname));
            if (!m || !m->constructor) {
                fail_at(mp, "Constructor expected");
            }
            auto* mc = mk<MethodCall>(p);
            mc->cls = t->cls;
            mc->sig = &m->sig;
            mc->fn = &m->fn;
            mc->label = t->cls->name + "." + m->sig.name;
            if (create_fmt) { // Create(Format(Msg, [Args]))
                mc->args = {parse_intrinsic(Intrinsic::Format, mp, mname)};
            } else {
                mc->args = parse_args(m->sig.params, mname, mp, Tok::LParen, Tok::RParen, true);
            }
            mc->type = t;
            return parse_designator(mc);
        }
        // A cast: Integer(x), Char(65), TStringList(obj), string(c).
        expect(Tok::LParen);
        Expr* e = parse_expr();
        expect(Tok::RParen);
        if (is_ordinal(t) && is_ordinal(e->type)) {
            Kind k = t->kind == Kind::Enum || t->kind == Kind::Boolean ? Kind::Int64 : t->kind;
            Expr* w = mk<WrapInt>(p, e, k);
            w->type = t;
            return parse_designator(fold(w));
        }
        if (t->kind == Kind::Class &&
            (e->type->kind == Kind::Class || e->type->kind == Kind::Nil) && !e->is_lvalue()) {
            e->type = t; // same reference, new static type
            return parse_designator(e);
        }
        if (t->kind == Kind::Class && e->type->kind == Kind::Class) {
            auto* c = mk<ClassCast>(p, e);
            c->type = t;
            return parse_designator(c);
        }
        if (t->kind == Kind::String ||
            ((t->kind == Kind::Variant || e->type->kind == Kind::Variant) &&
             assignable(e->type, t))) {
            return parse_designator(coerce(e, t, p)); // string(c), Variant(5), Integer(v)
        }
        if (t->kind == Kind::Real && is_numeric(e->type)) {
            return parse_designator(to_real(e, p));
        }
        fail_at(p, "Invalid type cast");
    }
    }
    fail_at(p, "Unknown identifier '" + name + "'");
}

Expr* Parser::parse_call_args_script(FuncInfo* fn, SourcePos p) {
    auto* c = mk<ScriptCall>(p);
    c->fn = fn;
    c->args = parse_args(fn->sig.params, fn->sig.name, p, Tok::LParen, Tok::RParen, true);
    c->plan();
    c->type = fn->sig.result ? fn->sig.result : T(Kind::Void);
    return c;
}

std::vector<Expr*> Parser::parse_args(const std::vector<Param>& params, const std::string& name,
                                      SourcePos p, Tok open, Tok close, bool parens_optional) {
    std::vector<Expr*> args;
    std::vector<SourcePos> where;
    if (tok_.t == open) {
        next();
        if (tok_.t != close) {
            do {
                where.push_back(tok_.pos);
                args.push_back(parse_expr());
            } while (accept(Tok::Comma));
        }
        expect(close);
    } else if (!parens_optional && !params.empty()) {
        expected(tok_text(open));
    }
    while (args.size() < params.size() && params[args.size()].has_default) {
        const Param& prm = params[args.size()];
        where.push_back(p);
        args.push_back(const_value(prm.default_value, prm.type, p));
    }
    if (args.size() != params.size()) {
        fail_at(p, "Wrong number of arguments for '" + name + "': expected " +
                       std::to_string(params.size()) + ", found " + std::to_string(args.size()));
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Param& prm = params[i];
        if (prm.mode == ParamMode::Var || prm.mode == ParamMode::Out) {
            if (!args[i]->is_lvalue()) {
                fail_at(where[i],
                        "Variable required for parameter '" + prm.name + "' of '" + name + "'");
            }
            Type* at = args[i]->type;
            bool same =
                at == prm.type ||
                (at->kind == prm.type->kind && !is_ordinal(at) && at->kind != Kind::Record &&
                 at->kind != Kind::StaticArray && at->kind != Kind::DynArray &&
                 at->kind != Kind::Class && at->kind != Kind::Set) ||
                (at->kind == prm.type->kind && is_integer(at)) ||
                (at->kind == Kind::DynArray && prm.type->kind == Kind::DynArray &&
                 assignable(at, prm.type)) ||
                (at->kind == Kind::Class && prm.type->kind == Kind::Class &&
                 at->cls->derives_from(prm.type->cls)) ||
                (at->kind == Kind::Char && prm.type->kind == Kind::Char) ||
                (at->kind == Kind::Boolean && prm.type->kind == Kind::Boolean);
            if (!same) {
                fail_at(where[i], "Type mismatch for var parameter '" + prm.name + "' of '" + name +
                                      "': expected " + type_name(prm.type) + ", found " +
                                      type_name(at));
            }
        } else {
            args[i] = coerce(args[i], prm.type, where[i]);
        }
    }
    return args;
}

Expr* Parser::parse_designator(Expr* e) {
    for (;;) {
        SourcePos p = tok_.pos;
        if (tok_.t == Tok::Dot) {
            if (e->type->kind == Kind::Record) {
                next();
                SourcePos fp = tok_.pos;
                std::string f = expect_ident();
                int idx = -1;
                for (std::size_t i = 0; i < e->type->fields.size(); ++i) {
                    if (lower(e->type->fields[i].name) == lower(f)) {
                        idx = static_cast<int>(i);
                    }
                }
                if (idx < 0) {
                    fail_at(fp, "Unknown field '" + f + "'");
                }
                Type* ft = e->type->fields[static_cast<std::size_t>(idx)].type;
                e = mk<FieldAccess>(p, e, idx);
                e->type = ft;
                continue;
            }
            if (e->type->kind == Kind::Class) {
                next();
                e = parse_member(e, e->type->cls, p);
                continue;
            }
            return e;
        }
        if (tok_.t == Tok::LBracket) {
            Kind k = e->type->kind;
            if (k == Kind::String) {
                next();
                Expr* i = coerce(parse_expr(), T(Kind::Integer), p);
                expect(Tok::RBracket);
                e = mk<StrIndex>(p, e, i);
                e->type = T(Kind::Char);
                continue;
            }
            if (k == Kind::StaticArray || k == Kind::DynArray) {
                next();
                do {
                    if (e->type->kind != Kind::StaticArray && e->type->kind != Kind::DynArray) {
                        fail_at(p, "Array expected");
                    }
                    bool dyn = e->type->kind == Kind::DynArray;
                    Type* it = dyn ? T(Kind::Int64) : e->type->index;
                    Expr* i = parse_expr();
                    if (!is_ordinal(i->type)) {
                        fail_at(p, "Ordinal index expected");
                    }
                    if (!dyn && it && !assignable(i->type, it) &&
                        !(is_integer(i->type) && is_integer(it))) {
                        fail_at(p, "Type mismatch in array index");
                    }
                    Type* et = e->type->elem;
                    e = mk<ArrayIndex>(p, e, i, dyn ? 0 : e->type->low, dyn);
                    e->type = et;
                } while (accept(Tok::Comma));
                expect(Tok::RBracket);
                continue;
            }
            if (k == Kind::Class) {
                const Property* prop = e->type->cls->find_default();
                if (!prop) {
                    fail_at(p, "Class '" + e->type->cls->name + "' has no default property");
                }
                auto* mc = mk<MethodCall>(p);
                mc->obj = e;
                mc->cls = e->type->cls;
                mc->prop = prop;
                mc->sig = &prop->get_sig;
                mc->fn = &prop->getter;
                mc->label = "get " + prop->name;
                mc->args =
                    parse_args(prop->index, prop->name, p, Tok::LBracket, Tok::RBracket, false);
                mc->type = prop->type;
                e = mc;
                continue;
            }
            return e;
        }
        if (tok_.t == Tok::LParen && e->type->kind == Kind::Proc) {
            e = proc_call(e, p);
            continue;
        }
        if (tok_.t == Tok::Caret) {
            fail("Pointers are not supported");
        }
        return e;
    }
}

Expr* Parser::parse_member(Expr* obj, ClassInfo* cls, SourcePos p) {
    SourcePos mp = tok_.pos;
    std::string name = expect_ident();
    std::string l = lower(name);
    if (const Method* m = cls->find_method(l)) {
        if (m->constructor) {
            fail_at(mp, "Constructors are called on the class");
        }
        auto* mc = mk<MethodCall>(p);
        mc->obj = obj;
        mc->cls = cls;
        mc->sig = &m->sig;
        mc->fn = &m->fn;
        mc->nil_ok = l == "free";
        mc->label = m->sig.name;
        mc->args = parse_args(m->sig.params, name, mp, Tok::LParen, Tok::RParen, true);
        mc->type = m->sig.result ? m->sig.result : T(Kind::Void);
        return mc;
    }
    if (const Property* prop = cls->find_prop(l)) {
        auto* mc = mk<MethodCall>(p);
        mc->obj = obj;
        mc->cls = cls;
        mc->prop = prop;
        mc->sig = &prop->get_sig;
        mc->fn = &prop->getter;
        mc->label = "get " + prop->name;
        if (!prop->index.empty()) {
            mc->args = parse_args(prop->index, name, mp, Tok::LBracket, Tok::RBracket, false);
        }
        mc->type = prop->type;
        return mc;
    }
    fail_at(mp, "Unknown member '" + name + "' of class '" + cls->name + "'");
}

Expr* Parser::to_real(Expr* e, SourcePos p) {
    if (e->type->kind == Kind::Real) {
        return e;
    }
    Expr* r = mk<IntToReal>(p, e);
    r->type = T(Kind::Real);
    return fold(r);
}

Expr* Parser::to_variant(Expr* e, SourcePos p) {
    Kind k = e->type->kind;
    if (k == Kind::Variant) {
        return e;
    }
    VarTag tag = k == Kind::Real                        ? VarTag::Real
                 : k == Kind::String || k == Kind::Char ? VarTag::String
                 : k == Kind::Boolean                   ? VarTag::Boolean
                                                        : VarTag::Integer;
    if (k == Kind::Char) {
        e = to_string(e, p);
    }
    Expr* r = mk<ToVariant>(p, e, tag);
    r->type = T(Kind::Variant);
    return r;
}

Expr* Parser::to_string(Expr* e, SourcePos p) {
    if (e->type->kind == Kind::String) {
        return e;
    }
    Expr* r = mk<CharToStr>(p, e);
    r->type = T(Kind::String);
    return fold(r);
}

bool Parser::assignable(Type* from, Type* to) const {
    if (from == to) {
        return true;
    }
    Kind f = from->kind, t = to->kind;
    if (is_integer(from) && is_integer(to)) {
        return true;
    }
    if (t == Kind::Variant) {
        return f == Kind::Variant || (is_ordinal(from) && f != Kind::Enum) || f == Kind::Real ||
               f == Kind::String;
    }
    if (f == Kind::Variant) {
        return (is_ordinal(to) && t != Kind::Enum) || t == Kind::Real || t == Kind::String;
    }
    if (t == Kind::Real && (is_integer(from) || f == Kind::Real)) {
        return true;
    }
    if (t == Kind::String && (f == Kind::String || f == Kind::Char)) {
        return true;
    }
    if (f == t && (f == Kind::Char || f == Kind::Boolean || f == Kind::String)) {
        return true;
    }
    if (t == Kind::Set && f == Kind::EmptySet) {
        return true;
    }
    if (t == Kind::Set && f == Kind::Set) {
        return from->elem == to->elem ||
               (from->elem && to->elem && from->elem->kind == to->elem->kind &&
                from->elem->kind != Kind::Enum) ||
               (from->elem && to->elem && is_integer(from->elem) && is_integer(to->elem));
    }
    if (t == Kind::DynArray && (f == Kind::EmptySet || f == Kind::Nil)) {
        return true;
    }
    if (t == Kind::DynArray && f == Kind::DynArray) {
        return assignable(from->elem, to->elem) && from->elem->kind == to->elem->kind &&
               (from->elem->kind != Kind::Record || from->elem == to->elem);
    }
    if ((t == Kind::Class || t == Kind::Proc) && f == Kind::Nil) {
        return true;
    }
    if (t == Kind::Proc && f == Kind::Proc) {
        return same_signature(*from->sig, *to->sig);
    }
    if (t == Kind::Class && f == Kind::Class) {
        return from->cls->derives_from(to->cls);
    }
    return false;
}

Expr* Parser::coerce(Expr* e, Type* to, SourcePos p) {
    Type* from = e->type;
    if (from == to) {
        return e;
    }
    if (auto* sb = dynamic_cast<SetBuild*>(e)) {
        if (to->kind == Kind::DynArray) {
            auto* ab = mk<ArrayBuild>(p);
            for (auto& [a, b] : sb->items) {
                if (b) {
                    fail_at(p, "Ranges are not allowed in an array constant");
                }
                ab->items.push_back(coerce(a, to->elem, p));
            }
            ab->type = to;
            return ab;
        }
        if (to->kind == Kind::Set) {
            // A constant outside the base type is an error, not a wrapped value.
            auto in_base = [&](Expr* x) {
                if (x->is_const() && is_ordinal(x->type) && assignable(x->type, to->elem)) {
                    std::int64_t v = static_cast<ConstExpr*>(x)->v.i;
                    if (v < to->low || v > to->high) {
                        fail_at(x->pos, "Constant expression violates subrange bounds");
                    }
                }
            };
            for (auto& [a, b] : sb->items) {
                in_base(a);
                a = coerce(a, to->elem, p);
                if (b) {
                    in_base(b);
                    b = coerce(b, to->elem, p);
                }
            }
            sb->type = to;
            sb->big = is_big_set(to);
            return fold(sb);
        }
    }
    if (!assignable(from, to)) {
        if (from->kind == Kind::String && to->kind == Kind::Char && e->is_const()) {
            fail_at(p, "Type mismatch: expected Char, found a string of " +
                           std::to_string(str_of(static_cast<ConstExpr*>(e)->v).size()) +
                           " characters");
        }
        fail_at(p, "Type mismatch: expected " + type_name(to) + ", found " + type_name(from));
    }
    if (to->kind == Kind::Variant) {
        return to_variant(e, p);
    }
    if (from->kind == Kind::Variant) {
        Expr* r = mk<FromVariant>(p, e, to->kind);
        r->type = to;
        return r;
    }
    if (is_integer(to) && is_integer(from)) {
        if (to->kind == Kind::Int64 || from->kind == to->kind) {
            if (from->kind != to->kind) {
                e->type = e->is_const() ? to : e->type;
            }
            return e;
        }
        Expr* w = mk<WrapInt>(p, e, to->kind);
        w->type = to;
        return fold(w);
    }
    if (to->kind == Kind::Real) {
        e = to_real(e, p);
        if (to->single && !from->single) {
            Expr* r = mk<Unary>(p, Unary::ToSingle, Kind::Real, e);
            r->type = to;
            return fold(r);
        }
        return e;
    }
    if (to->kind == Kind::String) {
        return to_string(e, p);
    }
    if (from->kind == Kind::Set && to->kind == Kind::Set && is_big_set(from) != is_big_set(to)) {
        Expr* r = mk<SetResize>(p, e, is_big_set(to));
        r->type = to;
        return fold(r);
    }
    return e;
}

Expr* Parser::fold(Expr* e) {
    if (e->is_const()) {
        return e;
    }
    // Fold when every operand is a constant.
    for (const Node* k : e->kids()) {
        auto* x = dynamic_cast<const Expr*>(k);
        if (!x || !x->is_const()) {
            return e;
        }
    }
    if (e->kids().empty() || dynamic_cast<ScriptCall*>(e) || dynamic_cast<HostCall*>(e) ||
        dynamic_cast<MethodCall*>(e) || dynamic_cast<IntrinsicExpr*>(e) ||
        dynamic_cast<ArrayBuild*>(e)) {
        return e;
    }
    Frame f{nullptr, nullptr, nullptr};
    try {
        Value v;
        if (is_ordinal(e->type) || (e->type->kind == Kind::Set && !is_big_set(e->type))) {
            v = Value::integer(e->eval_int(f));
        } else if (e->type->kind == Kind::Real) {
            v = Value::real(e->eval_real(f));
        } else {
            v = e->eval(f);
        }
        return const_value(std::move(v), e->type, e->pos);
    } catch (const ScriptError& err) {
        fail_at(e->pos, err.param());
    }
}

// An operator with a Variant operand: the other operand becomes a Variant and
// the operation is chosen while running.
Expr* Parser::variant_binary(Tok op, Expr* l, Expr* r, SourcePos p) {
    Type* other = l->type->kind == Kind::Variant ? r->type : l->type;
    if (!assignable(other, T(Kind::Variant))) {
        fail_at(p, std::string("Type mismatch: ") + type_name(l->type) + " " + tok_text(op) + " " +
                       type_name(r->type));
    }
    l = to_variant(l, p);
    r = to_variant(r, p);
    static const std::pair<Tok, Op> compares[] = {{Tok::Eq, Op::Eq}, {Tok::Ne, Op::Ne},
                                                  {Tok::Lt, Op::Lt}, {Tok::Le, Op::Le},
                                                  {Tok::Gt, Op::Gt}, {Tok::Ge, Op::Ge}};
    for (const auto& [t, o] : compares) {
        if (t == op) {
            Expr* e = mk<VarCompare>(p, o, l, r);
            e->type = T(Kind::Boolean);
            return e;
        }
    }
    static const std::pair<Tok, Op> arith[] = {
        {Tok::Plus, Op::Add}, {Tok::Minus, Op::Sub}, {Tok::Star, Op::Mul}, {Tok::Slash, Op::Div},
        {Tok::Div, Op::Div},  {Tok::Mod, Op::Mod},   {Tok::And, Op::And},  {Tok::Or, Op::Or},
        {Tok::Xor, Op::Xor},  {Tok::Shl, Op::Shl},   {Tok::Shr, Op::Shr}};
    for (const auto& [t, o] : arith) {
        if (t == op) {
            Expr* e = mk<VarBinary>(p, o, l, r, op == Tok::Slash);
            e->type = T(Kind::Variant);
            return e;
        }
    }
    fail_at(p, std::string("Operator ") + tok_text(op) + " is not defined for Variant");
}

namespace {
// The type two set operands meet in: the bitmap form when either needs it,
// else the preferred side's type (whichever side is a set when only one is).
Type* set_operand_type(Type* lt, Type* rt, bool prefer_left) {
    if (lt->kind != Kind::Set) {
        return rt;
    }
    if (rt->kind != Kind::Set) {
        return lt;
    }
    if (is_big_set(lt) != is_big_set(rt)) {
        return is_big_set(lt) ? lt : rt;
    }
    return prefer_left ? lt : rt;
}
} // namespace

Expr* Parser::binary(Tok op, Expr* l, Expr* r, SourcePos p) {
    Type* lt = l->type;
    Type* rt = r->type;
    auto mismatch = [&]() -> Expr* {
        fail_at(p, std::string("Type mismatch: ") + type_name(lt) + " " + tok_text(op) + " " +
                       type_name(rt));
    };
    auto int_kind = [&]() {
        Kind a = lt->kind, b = rt->kind;
        if (a == Kind::Int64 || b == Kind::Int64) {
            return Kind::Int64;
        }
        bool ua = a == Kind::Cardinal || a == Kind::Byte || a == Kind::Word;
        bool ub = b == Kind::Cardinal || b == Kind::Byte || b == Kind::Word;
        if (a == Kind::Cardinal || b == Kind::Cardinal) {
            return ua && ub ? Kind::Cardinal : Kind::Int64;
        }
        return Kind::Integer;
    };
    if ((lt->kind == Kind::Variant || rt->kind == Kind::Variant) && op != Tok::In) {
        return variant_binary(op, l, r, p);
    }
    auto int_op = [&](Op o) -> Expr* {
        Kind k = int_kind();
        Expr* e = nullptr;
        if (k == Kind::Integer && r->is_const() && dynamic_cast<LocalVar*>(l) &&
            (o == Op::Add || o == Op::Sub)) {
            int slot = static_cast<LocalVar*>(l)->slot;
            std::int64_t c = static_cast<ConstExpr*>(r)->v.i;
            if (o == Op::Add) {
                e = mk<IntLocalConst<Op::Add>>(p, slot, c, k);
            } else {
                e = mk<IntLocalConst<Op::Sub>>(p, slot, c, k);
            }
        } else {
            e = adopt(p, make_int_binary(o, k, l, r));
        }
        e->type = T(k);
        return fold(e);
    };
    auto cmp = [&](Op o) -> Expr* {
        Expr* e;
        bool l_ord = is_ordinal(lt) || lt->kind == Kind::Set || lt->kind == Kind::EmptySet;
        bool r_ord = is_ordinal(rt) || rt->kind == Kind::Set || rt->kind == Kind::EmptySet;
        if ((lt->kind == Kind::Real || rt->kind == Kind::Real) && is_numeric(lt) &&
            is_numeric(rt)) {
            e = mk<RealCompare>(p, o, to_real(l, p), to_real(r, p));
        } else if ((lt->kind == Kind::String || rt->kind == Kind::String) &&
                   (lt->kind == Kind::String || lt->kind == Kind::Char) &&
                   (rt->kind == Kind::String || rt->kind == Kind::Char)) {
            e = mk<StrCompare>(p, o, to_string(l, p), to_string(r, p));
        } else if (l_ord && r_ord) {
            bool ok = (is_integer(lt) && is_integer(rt)) ||
                      (lt->kind == rt->kind && lt->kind != Kind::Enum && lt->kind != Kind::Set) ||
                      (lt->kind == Kind::Enum && lt == rt) ||
                      (lt->kind == Kind::Set && assignable(rt, lt)) ||
                      (rt->kind == Kind::Set && assignable(lt, rt)) ||
                      (lt->kind == Kind::EmptySet && rt->kind == Kind::EmptySet);
            if (!ok) {
                return mismatch();
            }
            bool is_set = lt->kind == Kind::Set || rt->kind == Kind::Set;
            Type* st = is_set ? set_operand_type(lt, rt, false) : nullptr;
            if (is_set) {
                l = coerce(l, st, p);
                r = coerce(r, st, p);
                if (o == Op::Le) {
                    o = Op::SubsetLe;
                } else if (o == Op::Ge) {
                    o = Op::SubsetGe;
                } else if (o != Op::Eq && o != Op::Ne) {
                    return mismatch();
                }
            }
            if (is_set && is_big_set(st)) {
                e = mk<BigSetCompare>(p, o, l, r);
            } else if (!is_set && r->is_const() && dynamic_cast<LocalVar*>(l) &&
                       (o == Op::Lt || o == Op::Le || o == Op::Gt || o == Op::Ge || o == Op::Eq ||
                        o == Op::Ne)) {
                int slot = static_cast<LocalVar*>(l)->slot;
                std::int64_t c = static_cast<ConstExpr*>(r)->v.i;
                switch (o) {
                case Op::Lt:
                    e = mk<IntLocalConst<Op::Lt>>(p, slot, c, Kind::Int64);
                    break;
                case Op::Le:
                    e = mk<IntLocalConst<Op::Le>>(p, slot, c, Kind::Int64);
                    break;
                case Op::Gt:
                    e = mk<IntLocalConst<Op::Gt>>(p, slot, c, Kind::Int64);
                    break;
                case Op::Ge:
                    e = mk<IntLocalConst<Op::Ge>>(p, slot, c, Kind::Int64);
                    break;
                case Op::Eq:
                    e = mk<IntLocalConst<Op::Eq>>(p, slot, c, Kind::Int64);
                    break;
                default:
                    e = mk<IntLocalConst<Op::Ne>>(p, slot, c, Kind::Int64);
                    break;
                }
            } else {
                e = mk<IntCompare>(p, o, l, r);
            }
        } else if ((lt->kind == Kind::Class || lt->kind == Kind::Nil || lt->kind == Kind::Proc) &&
                   (rt->kind == Kind::Class || rt->kind == Kind::Nil || rt->kind == Kind::Proc) &&
                   (lt->kind == rt->kind || lt->kind == Kind::Nil || rt->kind == Kind::Nil) &&
                   (o == Op::Eq || o == Op::Ne)) {
            e = mk<IntCompare>(p, o, l, r);
        } else {
            return mismatch();
        }
        e->type = T(Kind::Boolean);
        return fold(e);
    };
    switch (op) {
    case Tok::Eq:
        return cmp(Op::Eq);
    case Tok::Ne:
        return cmp(Op::Ne);
    case Tok::Lt:
        return cmp(Op::Lt);
    case Tok::Le:
        return cmp(Op::Le);
    case Tok::Gt:
        return cmp(Op::Gt);
    case Tok::Ge:
        return cmp(Op::Ge);
    case Tok::In: {
        if (!is_ordinal(lt)) {
            return mismatch();
        }
        Expr* e;
        if (auto* sb = dynamic_cast<SetBuild*>(r)) {
            auto* il = mk<InList>(p);
            il->e = l;
            for (auto& [a, b] : sb->items) {
                Expr* lo = a;
                Expr* hi = b;
                if (!assignable(lo->type, lt) && !(is_integer(lo->type) && is_integer(lt))) {
                    fail_at(p, "Type mismatch: " + type_name(lt) + " in a set of " +
                                   type_name(lo->type));
                }
                if (hi && !assignable(hi->type, lt) && !(is_integer(hi->type) && is_integer(lt))) {
                    fail_at(p, "Type mismatch in set range");
                }
                il->items.emplace_back(lo, hi);
            }
            e = il;
        } else if (rt->kind == Kind::Set) {
            if (!assignable(lt, rt->elem) && !(lt == rt->elem) &&
                !(is_integer(lt) && is_integer(rt->elem))) {
                return mismatch();
            }
            if (is_big_set(rt)) {
                e = mk<BigSetIn>(p, l, r);
            } else {
                e = mk<SetIn>(p, l, r);
            }
        } else {
            return mismatch();
        }
        e->type = T(Kind::Boolean);
        return e;
    }
    case Tok::Plus:
        if ((lt->kind == Kind::String || lt->kind == Kind::Char) &&
            (rt->kind == Kind::String || rt->kind == Kind::Char)) {
            Expr* e = mk<StrConcat>(p, to_string(l, p), to_string(r, p));
            e->type = T(Kind::String);
            return fold(e);
        }
        [[fallthrough]];
    case Tok::Minus:
    case Tok::Star: {
        if (lt->kind == Kind::Set || rt->kind == Kind::Set || lt->kind == Kind::EmptySet) {
            Type* st = set_operand_type(lt, rt, true);
            if (st->kind != Kind::Set || !st->elem || !is_ordinal(st->elem)) {
                return mismatch();
            }
            l = coerce(l, st, p);
            r = coerce(r, st, p);
            Op o = op == Tok::Plus ? Op::Or : op == Tok::Minus ? Op::AndNot : Op::And;
            Expr* e = is_big_set(st) ? static_cast<Expr*>(mk<BigSetBinary>(p, o, l, r))
                                     : adopt(p, make_int_binary(o, Kind::Int64, l, r));
            e->type = st;
            return fold(e);
        }
        if (!is_numeric(lt) || !is_numeric(rt)) {
            return mismatch();
        }
        Op o = op == Tok::Plus ? Op::Add : op == Tok::Minus ? Op::Sub : Op::Mul;
        if (lt->kind == Kind::Real || rt->kind == Kind::Real) {
            Expr* e = mk<RealBinary>(p, o, to_real(l, p), to_real(r, p));
            e->type = T(Kind::Real);
            return fold(e);
        }
        return int_op(o);
    }
    case Tok::Slash:
        if (!is_numeric(lt) || !is_numeric(rt)) {
            return mismatch();
        }
        if (lt->kind == Kind::Real || rt->kind == Kind::Real) {
            Expr* e = mk<RealBinary>(p, Op::Div, to_real(l, p), to_real(r, p));
            e->type = T(Kind::Real);
            return fold(e);
        }
        return int_op(Op::Div); // both integers: integer division, as the reference does
    case Tok::Div:
    case Tok::Mod:
    case Tok::Shl:
    case Tok::Shr:
        if (!is_integer(lt) || !is_integer(rt)) {
            return mismatch();
        }
        return int_op(op == Tok::Div   ? Op::Div
                      : op == Tok::Mod ? Op::Mod
                      : op == Tok::Shl ? Op::Shl
                                       : Op::Shr);
    case Tok::And:
    case Tok::Or:
    case Tok::Xor: {
        Op o = op == Tok::And ? Op::And : op == Tok::Or ? Op::Or : Op::Xor;
        if (lt->kind == Kind::Boolean && rt->kind == Kind::Boolean) {
            Expr* e =
                adopt(p, make_int_binary(o, Kind::Int64, l, r)); // both sides always evaluated
            e->type = T(Kind::Boolean);
            return fold(e);
        }
        if (is_integer(lt) && is_integer(rt)) {
            return int_op(o);
        }
        return mismatch();
    }
    default:
        return mismatch();
    }
}

} // namespace dln::pascal

namespace dln::pascal {

Expr* Parser::parse_intrinsic(Intrinsic what, SourcePos p, const std::string& name) {
    std::vector<Expr*> args;
    std::vector<SourcePos> where;
    if (accept(Tok::LParen)) {
        // High(T) / Low(T) of a type name: the type's bounds.
        if ((what == Intrinsic::High || what == Intrinsic::Low) && tok_.t == Tok::Ident) {
            Symbol* ts = lookup(lower(tok_.text));
            if (ts && ts->k == Symbol::TypeName && peek_token().t == Tok::RParen) {
                Type* t = ts->type;
                SourcePos tp = tok_.pos;
                next();
                next();
                bool high = what == Intrinsic::High;
                if (t->kind == Kind::StaticArray) {
                    return const_int(high ? t->high : t->low, T(Kind::Integer), p);
                }
                if (!is_ordinal(t)) {
                    fail_at(tp, "Type mismatch: " + name + " needs an ordinal or array type");
                }
                return const_int(high ? ord_high(t) : ord_low(t), t, p);
            }
        }
        if (tok_.t != Tok::RParen) {
            do {
                where.push_back(tok_.pos);
                args.push_back(parse_expr());
            } while (accept(Tok::Comma));
        }
        expect(Tok::RParen);
    }
    auto count = [&](std::size_t lo, std::size_t hi) {
        if (args.size() < lo || args.size() > hi) {
            fail_at(p, "Wrong number of arguments for '" + name + "': expected " +
                           std::to_string(lo) + (hi != lo ? " or " + std::to_string(hi) : "") +
                           ", found " + std::to_string(args.size()));
        }
    };
    auto node = [&](Type* t) {
        auto* n = mk<IntrinsicExpr>(p);
        n->what = what;
        n->args = args;
        n->type = t;
        return n;
    };
    auto lvalue = [&](std::size_t i) {
        if (!args[i]->is_lvalue()) {
            fail_at(where[i], "Variable required");
        }
    };
    auto kind_of = [](Type* t) {
        return is_integer(t) || t->kind == Kind::Char ? t->kind : Kind::Int64;
    };
    switch (what) {
    case Intrinsic::Length:
    case Intrinsic::GetArrayLength:
    case Intrinsic::High:
    case Intrinsic::Low: {
        count(1, 1);
        Type* t = args[0]->type;
        if (t->kind == Kind::StaticArray) {
            std::int64_t v = what == Intrinsic::Low    ? t->low
                             : what == Intrinsic::High ? t->high
                                                       : t->high - t->low + 1;
            return const_int(v, T(Kind::Integer), p);
        }
        if (t->kind == Kind::String && what != Intrinsic::GetArrayLength) {
            if (what == Intrinsic::Low) {
                return const_int(1, T(Kind::Integer), p);
            }
            return node(T(Kind::Integer));
        }
        if (t->kind == Kind::DynArray) {
            if (what == Intrinsic::Low) {
                return const_int(0, T(Kind::Integer), p);
            }
            return node(T(Kind::Integer));
        }
        if (is_ordinal(t) && (what == Intrinsic::High || what == Intrinsic::Low)) {
            // High(x) / Low(x) of an ordinal variable or value: its type's bounds
            return const_int(what == Intrinsic::High ? ord_high(t) : ord_low(t), t, p);
        }
        fail_at(where[0], "Type mismatch: " + name + " needs a string or an array");
    }
    case Intrinsic::SetLength:
    case Intrinsic::SetArrayLength: {
        count(2, 2);
        lvalue(0);
        Kind k = args[0]->type->kind;
        if (k != Kind::DynArray && !(k == Kind::String && what == Intrinsic::SetLength)) {
            fail_at(where[0], "Type mismatch: " + name + " needs a dynamic array" +
                                  (what == Intrinsic::SetLength ? " or a string" : ""));
        }
        args[1] = coerce(args[1], T(Kind::Int64), where[1]);
        return node(T(Kind::Void));
    }
    case Intrinsic::Inc:
    case Intrinsic::Dec: {
        count(1, 2);
        lvalue(0);
        Type* t = args[0]->type;
        if (!is_ordinal(t)) {
            fail_at(where[0], "Ordinal variable required");
        }
        if (args.size() > 1) {
            args[1] = coerce(args[1], T(Kind::Int64), where[1]);
        }
        auto* n = node(T(Kind::Void));
        n->k = kind_of(t);
        return n;
    }
    case Intrinsic::Ord: {
        count(1, 1);
        if (!is_ordinal(args[0]->type)) {
            fail_at(where[0], "Ordinal expression expected");
        }
        Type* rt = args[0]->type->kind == Kind::Int64 ? T(Kind::Int64) : T(Kind::Integer);
        if (args[0]->is_const()) {
            return const_int(static_cast<ConstExpr*>(args[0])->v.i, rt, p);
        }
        return node(rt);
    }
    case Intrinsic::Chr: {
        count(1, 1);
        args[0] = coerce(args[0], T(Kind::Int64), where[0]);
        if (args[0]->is_const()) {
            return const_int(static_cast<std::uint8_t>(static_cast<ConstExpr*>(args[0])->v.i),
                             T(Kind::Char), p);
        }
        return node(T(Kind::Char));
    }
    case Intrinsic::Succ:
    case Intrinsic::Pred: {
        count(1, 1);
        if (!is_ordinal(args[0]->type)) {
            fail_at(where[0], "Ordinal expression expected");
        }
        auto* n = node(args[0]->type);
        n->k = kind_of(args[0]->type);
        return fold(n);
    }
    case Intrinsic::Include:
    case Intrinsic::Exclude: {
        count(2, 2);
        lvalue(0);
        if (args[0]->type->kind != Kind::Set) {
            fail_at(where[0], "Set variable required");
        }
        args[1] = coerce(args[1], args[0]->type->elem, where[1]);
        auto* n = node(T(Kind::Void));
        n->extra = is_big_set(args[0]->type) ? SetObj::kMaxOrdinal : 63;
        return n;
    }
    case Intrinsic::Copy:
        if (!args.empty() && args[0]->type->kind == Kind::DynArray) {
            // Copy(A [, Index [, Count]]): a new array of the elements from
            // Index (counted from 0).
            count(1, 3);
            for (std::size_t i = 1; i < args.size(); ++i) {
                args[i] = coerce(args[i], T(Kind::Int64), where[i]);
            }
            IntrinsicExpr* n = node(args[0]->type);
            n->extra = 1;
            return n;
        }
        count(3, 3);
        args[0] = coerce(args[0], T(Kind::String), where[0]);
        args[1] = coerce(args[1], T(Kind::Int64), where[1]);
        args[2] = coerce(args[2], T(Kind::Int64), where[2]);
        return node(T(Kind::String));
    case Intrinsic::Delete:
        count(3, 3);
        lvalue(0);
        if (args[0]->type->kind != Kind::String) {
            fail_at(where[0], "String variable required");
        }
        args[1] = coerce(args[1], T(Kind::Int64), where[1]);
        args[2] = coerce(args[2], T(Kind::Int64), where[2]);
        return node(T(Kind::Void));
    case Intrinsic::Insert:
        count(3, 3);
        args[0] = coerce(args[0], T(Kind::String), where[0]);
        lvalue(1);
        if (args[1]->type->kind != Kind::String) {
            fail_at(where[1], "String variable required");
        }
        args[2] = coerce(args[2], T(Kind::Int64), where[2]);
        return node(T(Kind::Void));
    case Intrinsic::Pos:
        count(2, 2);
        args[0] = coerce(args[0], T(Kind::String), where[0]);
        args[1] = coerce(args[1], T(Kind::String), where[1]);
        return node(T(Kind::Integer));
    case Intrinsic::Format: {
        count(2, 2);
        args[0] = coerce(args[0], T(Kind::String), where[0]);
        auto* sb = dynamic_cast<SetBuild*>(args[1]);
        if (!sb) {
            fail_at(where[1], "Format needs its arguments as a list in brackets");
        }
        auto* n = mk<IntrinsicExpr>(p);
        n->what = what;
        n->type = T(Kind::String);
        n->args.push_back(args[0]);
        for (auto& [a, b] : sb->items) {
            if (b) {
                fail_at(where[1], "Ranges are not allowed in an argument list");
            }
            Kind k = a->type->kind;
            FormatArg::Kind fk;
            if (k == Kind::Int64 || k == Kind::Cardinal) {
                fk = FormatArg::Kind::Int64;
            } else if (is_integer(a->type) || k == Kind::Boolean || k == Kind::Enum) {
                fk = FormatArg::Kind::Integer;
            } else if (k == Kind::Real) {
                fk = FormatArg::Kind::Float;
            } else if (k == Kind::Char) {
                fk = FormatArg::Kind::Char;
            } else if (k == Kind::String || k == Kind::Variant) {
                fk = FormatArg::Kind::String; // a Variant is formatted as what it holds
            } else {
                fail_at(where[1], "Type " + type_name(a->type) + " cannot be formatted");
            }
            n->args.push_back(a);
            n->fmt_kinds.push_back(fk);
        }
        return n;
    }
    case Intrinsic::Assigned: {
        count(1, 1);
        Kind k = args[0]->type->kind;
        if (k != Kind::Class && k != Kind::DynArray && k != Kind::String && k != Kind::Proc) {
            fail_at(where[0], "Type mismatch: Assigned needs an object, an array or a routine");
        }
        return node(T(Kind::Boolean));
    }
    case Intrinsic::Abs:
    case Intrinsic::Sqr: {
        count(1, 1);
        if (!is_numeric(args[0]->type)) {
            fail_at(where[0], "Number expected");
        }
        if (what == Intrinsic::Abs) {
            args[0] = to_real(args[0], where[0]); // Abs gives a real, as the reference does
            return fold(node(T(Kind::Real)));
        }
        Type* t = args[0]->type->kind == Kind::Real    ? T(Kind::Real)
                  : args[0]->type->kind == Kind::Int64 ? T(Kind::Int64)
                                                       : T(Kind::Integer);
        auto* n = node(t);
        n->k = t->kind;
        return fold(n);
    }
    case Intrinsic::StrGet:
        count(2, 2);
        args[0] = coerce(args[0], T(Kind::String), where[0]);
        args[1] = coerce(args[1], T(Kind::Int64), where[1]);
        return node(T(Kind::Char));
    case Intrinsic::StrSet:
        count(3, 3);
        args[0] = coerce(args[0], T(Kind::Char), where[0]);
        args[1] = coerce(args[1], T(Kind::Int64), where[1]);
        lvalue(2);
        if (args[2]->type->kind != Kind::String) {
            fail_at(where[2], "String variable required");
        }
        return node(T(Kind::Void));
    case Intrinsic::Exit:
    case Intrinsic::Break:
    case Intrinsic::Continue:
        break;
    }
    fail_at(p, "'" + name + "' cannot be used in an expression");
}

} // namespace dln::pascal
