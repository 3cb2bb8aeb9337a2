// Statements: each parse_* function reads one statement form and builds its
// node; assignments and calls go through parse_simple.

#include "pascal/library.h"
#include "pascal/parser.h"

#include <algorithm>
#include <functional>

namespace dln::pascal {

// Lists the tokens that can begin a non-empty statement; parse_stmt_list uses it to let one
// statement follow another without a separating ';'.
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

// stmt_list ::= [statement] {';' [statement]}   (until one of enders)
Block* Parser::parse_stmt_list(std::initializer_list<Tok> enders, SourcePos p) {
    // The block takes the caller's position, so an empty list such as `begin end` still yields a
    // positioned, empty Block.
    Block* b = mk<Block>(p);
    auto is_end = [&](Tok t) { return std::find(enders.begin(), enders.end(), t) != enders.end(); };
    for (;;) {
        // Checked first so that a list made only of its ender ends at once with no statements.
        if (is_end(tok_.t)) {
            break;
        }
        // Catches a ';' met before 'else' when it follows an empty statement, such as `x;; else`;
        // the check after the statement catches `x; else`.
        if (tok_.t == Tok::Semi && peek_token().t == Tok::Else) {
            fail("';' not allowed before 'else'"); // an if's else, as Delphi says it
        }
        // Consecutive semicolons are empty statements and are skipped without adding anything.
        if (accept(Tok::Semi)) {
            continue;
        }
        // parse_statement returns nullptr for the empty statement, so nothing is pushed in that
        // case.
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
        // At end of input the first ender is reported as missing, e.g. "'end' expected" for a
        // begin block.
        if (tok_.t == Tok::Eof) {
            expected(tok_text(*enders.begin()));
        }
        // Each pass either consumes tokens or throws, so the loop cannot spin: a token that
        // neither ends the list nor starts a statement is reported as a missing ';'.
        if (!starts_statement(tok_.t)) {
            expected("';'");
        }
        // Simple statements may omit the separating semicolon.
    }
    return b;
}

// block ::= 'begin' stmt_list 'end'
Block* Parser::parse_block() {
    // Each begin..end counts one nesting level here and another in parse_statement; the guard
    // throws past kMaxNesting and gives the level back when it goes out of scope.
    Depth guard(*this);
    SourcePos p = tok_.pos;
    expect(Tok::Begin);
    // The block's position is that of its 'begin'.
    Block* b = parse_stmt_list({Tok::EndKw}, p);
    expect(Tok::EndKw);
    return b;
}

// statement ::= block | if | case | for | while | repeat | try | raise | with | simple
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
        // fail throws, so control never falls through into the Ident case.
        fail("'goto' is not supported");
    case Tok::Ident:
    case Tok::LParen:
        return parse_simple();
    default:
        // Any other token leaves the input untouched and yields no statement, so e.g. `if c then
        // else x` gets a null then-branch.
        return nullptr; // the empty statement
    }
}

// if ::= 'if' expr 'then' statement ['else' statement]
Stmt* Parser::parse_if() {
    SourcePos p = tok_.pos;
    next();
    // The condition is coerced to Boolean and any coercion error is placed at the 'if'.
    Expr* c = coerce(parse_expr(), builtin(Kind::Boolean), p);
    expect(Tok::Then);
    Stmt* t = parse_statement();
    Stmt* e = nullptr;
    // The innermost open if takes the 'else', so an else always binds to the nearest if.
    if (accept(Tok::Else)) {
        e = parse_statement();
    }
    return mk<If>(p, c, t, e);
}

// while ::= 'while' expr 'do' statement
Stmt* Parser::parse_while() {
    SourcePos p = tok_.pos;
    next();
    Expr* c = coerce(parse_expr(), builtin(Kind::Boolean), p);
    expect(Tok::Do);
    // loop_depth_ is raised only around the body, so parse_simple accepts Break and Continue there
    // but not in the condition.
    ++loop_depth_;
    Stmt* body = parse_statement();
    --loop_depth_;
    return mk<While>(p, c, body);
}

// repeat ::= 'repeat' stmt_list 'until' expr
Stmt* Parser::parse_repeat() {
    SourcePos p = tok_.pos;
    next();
    ++loop_depth_;
    // A repeat body is a statement list ended by 'until', needing no begin/end; the until
    // condition lies outside the loop depth.
    Block* body = parse_stmt_list({Tok::Until}, p);
    --loop_depth_;
    expect(Tok::Until);
    Expr* c = coerce(parse_expr(), builtin(Kind::Boolean), p);
    return mk<Repeat>(p, body, c);
}

// for ::= 'for' ident ':=' expr ('to' | 'downto') expr 'do' statement
Stmt* Parser::parse_for() {
    SourcePos p = tok_.pos;
    next();
    SourcePos vp = tok_.pos;
    std::string name = expect_ident();
    // Names are looked up in lower case, so the control variable is matched case-insensitively.
    Symbol* s = lookup(lower(name));
    if (!s) {
        fail_at(vp, "Unknown identifier '" + name + "'");
    }
    if (s->kind != Symbol::Var) {
        fail_at(vp, "Variable required");
    }
    if (!is_ordinal(s->type)) {
        fail_at(vp, "Ordinal variable required");
    }
    Expr* var = var_node(*s, vp);
    expect(Tok::Assign);
    // Start and limit are both coerced to the variable's own type, with errors placed at the
    // 'for'.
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
    // Enum and Boolean counters are run as Int64; every other ordinal kind is kept, so a Boolean
    // loop variable gives Kind::Int64.
    Kind k =
        s->type->kind == Kind::Enum || s->type->kind == Kind::Boolean ? Kind::Int64 : s->type->kind;
    // The last argument is the type's bound in the direction of travel: ord_low for downto,
    // ord_high for to.
    return mk<ForInt>(p, var, start, limit, body, down, k,
                      down ? ord_low(s->type) : ord_high(s->type));
}

// case ::= 'case' expr 'of' {label {',' label} ':' statement ';'} ['else' stmt_list] 'end'
// label ::= const_expr ['..' const_expr]
Stmt* Parser::parse_case() {
    SourcePos p = tok_.pos;
    next();
    Expr* sel = parse_expr();
    // String selectors are accepted besides ordinals, and the flag is stored on the Case node.
    bool strings = sel->type->kind == Kind::String;
    if (!strings && !is_ordinal(sel->type)) {
        fail_at(p, "Ordinal or string expression expected");
    }
    expect(Tok::Of);
    Case* c = mk<Case>(p, sel, strings);
    // Branches are read until 'end' or 'else'; since a ';' is followed by this test again, a ';'
    // after the last branch is allowed.
    while (tok_.t != Tok::EndKw && tok_.t != Tok::Else) {
        CaseBranch br;
        do {
            SourcePos lp = tok_.pos;
            Expr* lo = coerce(parse_expr(), sel->type, lp);
            Expr* hi = lo;
            if (accept(Tok::DotDot)) {
                hi = coerce(parse_expr(), sel->type, lp);
            }
            // Labels are folded after coercion, so constant expressions such as `1+2` become
            // ConstExpr; anything that stays non-constant is rejected.
            lo = fold(lo);
            hi = fold(hi);
            if (!lo->is_const() || !hi->is_const()) {
                fail_at(lp, "Constant expression expected");
            }
            // A single label is stored as the pair (v, v) and a range as (lo, hi); e.g. `3` gives
            // (3, 3).
            br.labels.emplace_back(static_cast<ConstExpr*>(lo)->value,
                                   static_cast<ConstExpr*>(hi)->value);
        } while (accept(Tok::Comma));
        expect(Tok::Colon);
        br.body = parse_statement();
        c->branches.push_back(std::move(br));
        // Without a ';' the branch list ends and only 'else' or 'end' may follow.
        if (!accept(Tok::Semi)) {
            break;
        }
    }
    if (accept(Tok::Else)) {
        c->else_s = parse_stmt_list({Tok::EndKw}, tok_.pos);
    }
    expect(Tok::EndKw);
    return c;
}

// try ::= 'try' stmt_list ('finally' stmt_list | 'except' (handlers | stmt_list)
//         ['finally' stmt_list]) 'end'
Stmt* Parser::parse_try() {
    SourcePos p = tok_.pos;
    next();
    // The protected body runs until either 'except' or 'finally'.
    Block* body = parse_stmt_list({Tok::Except, Tok::Finally}, p);
    if (accept(Tok::Finally)) {
        Block* fin = parse_stmt_list({Tok::EndKw}, tok_.pos);
        expect(Tok::EndKw);
        return mk<TryFinally>(p, body, fin);
    }
    expect(Tok::Except);
    Stmt* result;
    ++except_depth_;
    // 'on' is not a keyword, so it is recognised as an identifier whose lower-case text is "on".
    if (tok_.t == Tok::Ident && lower(tok_.text) == "on") {
        result = parse_on_handlers(p, body);
    } else {
        // A plain handler list may also be ended by 'finally' for the try..except..finally form.
        Block* handler = parse_stmt_list({Tok::EndKw, Tok::Finally}, tok_.pos);
        result = mk<TryExcept>(p, body, handler);
    }
    --except_depth_;
    // For try..except..finally the except node is wrapped in a Block that becomes the body of a
    // TryFinally, so the finally part runs after the handlers.
    if (accept(Tok::Finally)) { // try..except..finally..end
        Block* fin = parse_stmt_list({Tok::EndKw}, tok_.pos);
        Block* inner = mk<Block>(p);
        inner->body.push_back(result);
        result = mk<TryFinally>(p, inner, fin);
    }
    expect(Tok::EndKw);
    return result;
}

// on [E:] Class do Statement; ... [else Statements]
Stmt* Parser::parse_on_handlers(SourcePos p, Block* body) {
    const ClassInfo* base = reg_.find_class("exception");
    auto* node = mk<TryExceptOn>(p, body, base);
    // Only error classes whose names are found in the registry are recorded; the others are
    // skipped.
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
        // In `on E: EFoo do` the first identifier was the variable, so the class name is read
        // after the ':'.
        if (accept(Tok::Colon)) {
            var_name = name;
            np = tok_.pos;
            name = expect_ident();
        }
        Symbol* cs = lookup(lower(name));
        if (!cs || cs->kind != Symbol::TypeName || cs->type->kind != Kind::Class) {
            fail_at(np, "Exception class expected");
        }
        TryExceptOn::Clause clause{cs->type->cls, nullptr, nullptr};
        if (!var_name.empty()) {
            // The variable gets a hidden slot of the class type, and a Symbol naming that slot is
            // pushed on stmt_names_ so that E resolves only inside this clause's body.
            clause.var = hidden_var(cs->type, np);
            Symbol v;
            v.kind = Symbol::Var;
            v.type = cs->type;
            // hidden_var yields a GlobalVar outside routines and a LocalVar inside, which the cast
            // in the else branch relies on.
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
            // Popped right after the body, so the name is out of scope for later clauses and the
            // else part.
            stmt_names_.pop_back();
        }
        node->clauses.push_back(clause);
        // Clauses are separated by ';'; the last one may omit it.
        if (!accept(Tok::Semi)) {
            break;
        }
    }
    if (accept(Tok::Else)) {
        node->else_s = parse_stmt_list({Tok::EndKw, Tok::Finally}, tok_.pos);
    }
    return node;
}

// raise ::= 'raise' [expr]
Stmt* Parser::parse_raise() {
    SourcePos p = tok_.pos;
    next();
    Raise* r = mk<Raise>(p);
    // 'raise' followed by a token that ends a statement re-raises the current exception.
    if (tok_.t == Tok::Semi || tok_.t == Tok::EndKw || tok_.t == Tok::Else ||
        tok_.t == Tok::Until || tok_.t == Tok::Except || tok_.t == Tok::Finally) {
        return r; // re-raise
    }
    // raise Exception.Create('text') / raise E / raise <string expression>
    SourcePos ep = tok_.pos;
    Expr* e = parse_expr();
    if (e->type->kind == Kind::Class) {
        const ClassInfo* base = reg_.find_class("exception");
        // A class object must derive from the registered "exception" class; when no such class is
        // registered every object is rejected.
        if (!base || !e->type->cls->derives_from(base)) {
            fail_at(ep, "Exception object expected");
        }
        r->object = e;
        return r;
    }
    // Any other expression becomes the message: it is coerced to string and raised with kind
    // erException.
    r->param = coerce(e, builtin(Kind::String), ep);
    r->kind =
        const_int(static_cast<std::int64_t>(ErrorType::erException), builtin(Kind::Integer), ep);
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
    // Counts the entries this statement pushes so that exactly those are popped, whatever nested
    // withs did meanwhile.
    std::size_t opened = 0;
    do {
        SourcePos ep = tok_.pos;
        Expr* e = parse_expr();
        Kind k = e->type->kind;
        if (k != Kind::Record && k != Kind::Class) {
            fail_at(ep, "Record or object expected");
        }
        // An object is always copied into a hidden slot, so it is evaluated once; so is a record
        // that is not an lvalue, such as a function result. The assignment goes into the block
        // ahead of the body.
        if (k == Kind::Class || !e->is_lvalue()) {
            Expr* tmp = hidden_var(e->type, ep);
            b->body.push_back(make_assign(tmp, e, ep));
            e = tmp;
        }
        // Pushed left to right, so for `with A, B` the search from the back finds B's names first.
        withs_.push_back(e);
        ++opened;
    } while (accept(Tok::Comma));
    expect(Tok::Do);
    Stmt* body = parse_statement();
    // After the body, names are no longer resolved through these bases.
    withs_.resize(withs_.size() - opened);
    if (body) {
        b->body.push_back(body);
    }
    return b;
}

// simple ::= designator [':=' expr]   (a call when there is no ':=')
Stmt* Parser::parse_simple() {
    SourcePos p = tok_.pos;
    if (tok_.t == Tok::Ident) {
        std::string l = lower(tok_.text);
        Symbol* s = lookup(l);
        // Break, Continue and Exit are handled before parse_expr because they are statements
        // rather than calls.
        if (s && s->kind == Symbol::Intrin) {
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
                // `Exit(v)` is allowed only in a function with a result; e.g. `Exit(5)` becomes a
                // block of `result := 5` followed by an Exit.
                if (accept(Tok::LParen)) {
                    if (!cur_fn_ || !cur_fn_->sig.result) {
                        fail_at(p, "Exit with a value outside a function");
                    }
                    Expr* v = parse_expr();
                    expect(Tok::RParen);
                    // Local slot 0 is used as the function's result.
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
    // The designator is parsed as an expression; it becomes either the target of ':=' or a call.
    Expr* e = parse_expr();
    if (tok_.t == Tok::Assign) {
        SourcePos ap = tok_.pos;
        next();
        Expr* value;
        // Looks for `P := Routine` without '@': the right side is an identifier that no open with
        // member shadows, names a function, and is not followed by '('.
        const Symbol* named = tok_.t == Tok::Ident && !find_with(lower(tok_.text)).first
                                  ? lookup(lower(tok_.text))
                                  : nullptr;
        if (e->type->kind == Kind::Proc && named && named->kind == Symbol::Func &&
            peek_token().t != Tok::LParen) {
            value = routine_address(tok_.pos); // P := Routine, without '@'
        } else {
            value = parse_expr();
        }
        // A property target becomes a call of its setter, with the getter's arguments followed by
        // the coerced value; e.g. `Obj.Items[2] := x` calls the setter with (2, x).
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
            set->type = builtin(Kind::Void);
            return mk<ExprStmt>(p, set);
        }
        // `s[i] := c` writes one character: the string must be an lvalue and the value is coerced
        // to Char.
        if (auto* si = dynamic_cast<StrIndex*>(e)) {
            require_lvalue(si->base, ap);
            return mk<StrSetChar>(p, si->base, si->idx, coerce(value, builtin(Kind::Char), ap));
        }
        if (!e->is_lvalue()) {
            fail_at(ap, "Left side cannot be assigned to");
        }
        return make_assign(e, value, ap);
    }
    // A bare procedural variable as a statement is called with no arguments.
    if (e->type->kind == Kind::Proc) { // P; calls a procedural variable without arguments
        e = proc_call(e, p);
    }
    // Only calls may stand alone, so a lone variable or constant such as `x;` is rejected.
    if (!dynamic_cast<ScriptCall*>(e) && !dynamic_cast<HostCall*>(e) &&
        !dynamic_cast<MethodCall*>(e) && !dynamic_cast<IntrinsicExpr*>(e)) {
        fail_at(p, "Statement expected");
    }
    if (auto* ie = dynamic_cast<IntrinsicExpr*>(e)) {
        return mk<IntrinsicStmt>(p, ie);
    }
    return mk<ExprStmt>(p, e);
}

} // namespace dln::pascal
