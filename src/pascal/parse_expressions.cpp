// Expressions by precedence (expr > simple_expr > term > factor), names and
// designators, calls and their arguments, set literals and class members.

#include "pascal/library.h"
#include "pascal/parser.h"

#include <algorithm>
#include <functional>

namespace dln::pascal {

// ---- operators ------------------------------------------------------------------------

// expr ::= simple_expr {('=' | '<>' | '<' | '<=' | '>' | '>=' | 'in' | 'is') simple_expr}
Expr* Parser::parse_expr() {
    Depth guard(*this);
    // Operators at this level are left-associative: each loop pass folds the next operand into l,
    // so `a = b = c` builds binary(=, binary(=, a, b), c).
    Expr* l = parse_simple_expr();
    for (;;) {
        Tok op = tok_.t;
        if (op != Tok::Eq && op != Tok::Ne && op != Tok::Lt && op != Tok::Le && op != Tok::Gt &&
            op != Tok::Ge && op != Tok::In && op != Tok::Is) {
            return l;
        }
        SourcePos p = tok_.pos;
        next();
        // 'is' is followed by a class name, not an expression, so it skips parse_simple_expr and
        // lets class_test read the identifier itself.
        if (op == Tok::Is) {
            l = class_test(l, p, false);
            continue;
        }
        Expr* r = parse_simple_expr();
        // The operator's position, not the operand's, goes to binary, so its errors point at the
        // operator.
        l = binary(op, l, r, p);
    }
}

// simple_expr ::= term {('+' | '-' | 'or' | 'xor') term}
// A leading sign belongs to the first operand, as the reference reads it:
// `-1 and $FF` is 255 (parse_factor takes the sign).
Expr* Parser::parse_simple_expr() {
    Depth guard(*this);
    Expr* l = parse_term();
    for (;;) {
        Tok op = tok_.t;
        // Any other token ends the sum, including ')' and ',', which the caller then consumes.
        if (op != Tok::Plus && op != Tok::Minus && op != Tok::Or && op != Tok::Xor) {
            return l;
        }
        SourcePos op_pos = tok_.pos;
        next();
        Expr* r = parse_term();
        // Left-associative like parse_expr: `a - b - c` is (a - b) - c.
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
        // 'as' also takes a class name, and its result becomes the left operand for any further
        // multiplying operator in the same term.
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
    // The left side must already have a class type; nil, a Variant or any other type fails at the
    // operator's position.
    if (obj->type->kind != Kind::Class) {
        fail_at(p, std::string("Object expected before '") + (cast ? "as" : "is") + "'");
    }
    SourcePos tp = tok_.pos;
    std::string name = expect_ident();
    Symbol* s = lookup(lower(name));
    // Only a type name that denotes a class is accepted; a variable, a routine or a non-class type
    // fails at the name's position.
    if (!s || s->kind != Symbol::TypeName || s->type->kind != Kind::Class) {
        fail_at(tp, "Class type expected");
    }
    Expr* e = mk<ClassTest>(p, obj, s->type->cls, cast);
    // 'as' is typed as the target class, so `(o as TFoo).Bar` resolves Bar in TFoo; 'is' always
    // yields Boolean.
    e->type = cast ? s->type : builtin(Kind::Boolean);
    return e;
}

// factor ::= number | string | 'nil' | '(' expr ')' designator | set_literal | '@' ident
//          | ('-' | '+' | 'not') factor | name
Expr* Parser::parse_factor() {
    Depth guard(*this);
    SourcePos p = tok_.pos;
    switch (tok_.t) {
    case Tok::IntLit: {
        std::int64_t v = tok_.ival;
        next();
        // Literals that fit in 32 bits become Integer and larger ones Int64: 2147483647 is
        // Integer, 2147483648 is Int64.
        bool small = v >= INT32_MIN && v <= INT32_MAX;
        return const_int(v, builtin(small ? Kind::Integer : Kind::Int64), p);
    }
    case Tok::RealLit: {
        double d = tok_.rval;
        next();
        return const_value(Value::real(d), builtin(Kind::Real), p);
    }
    case Tok::StrLit: {
        std::string s = tok_.text;
        next();
        // A one-character literal becomes a Char constant holding its byte, so 'A' is Char 65;
        // empty and longer literals stay String.
        if (s.size() == 1) {
            return const_int(static_cast<unsigned char>(s[0]), builtin(Kind::Char), p);
        }
        return const_value(make_str(std::move(s)), builtin(Kind::String), p);
    }
    case Tok::Nil:
        next();
        // nil is the constant 0 with kind Nil, which the class cast in parse_ident_factor accepts
        // as a source.
        return const_int(0, builtin(Kind::Nil), p);
    case Tok::LParen: {
        next();
        Expr* e = parse_expr();
        expect(Tok::RParen);
        // The designator loop runs after the closing parenthesis, so `(x).Field`, `(a)[i]` and
        // `(f)(1)` work.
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
        // Because the sign is taken here, at factor level, `-a * b` parses as (-a) * b.
        return apply_sign(neg, parse_factor(), p, "Number expected after the sign");
    }
    case Tok::Not: {
        next();
        Expr* e = parse_factor();
        Expr* r;
        // 'not' on a Variant is left to run time and keeps the Variant type; this branch returns
        // without fold.
        if (e->type->kind == Kind::Variant) {
            r = mk<VarUnary>(p, e, false);
            r->type = e->type;
            return r;
        }
        if (e->type->kind == Kind::Boolean) {
            r = mk<Unary>(p, Unary::NotBool, Kind::Boolean, e);
            r->type = builtin(Kind::Boolean);
        } else if (is_integer(e->type)) {
            Kind k = e->type->kind;
            // Integer kinds other than Int64 and Cardinal are widened, so `not` applied to a Byte
            // yields an Integer rather than a Byte.
            if (k != Kind::Int64 && k != Kind::Cardinal) {
                k = Kind::Integer;
            }
            r = mk<Unary>(p, Unary::NotBits, k, e);
            r->type = builtin(k);
        } else {
            fail_at(p, "Type mismatch: 'not' needs a Boolean or an integer");
        }
        return fold(r);
    }
    case Tok::Ident:
        return parse_ident_factor();
    default:
        // Any other token, such as ')' or an operator in operand position, cannot start an
        // expression.
        expected("Expression");
    }
}

// ---- names and calls ------------------------------------------------------------------

// The routine named by tok_ as a procedural value.
Expr* Parser::routine_address(SourcePos p) {
    SourcePos np = tok_.pos;
    std::string name = expect_ident();
    Symbol* s = lookup(lower(name));
    // Only script routines qualify; a host routine, an intrinsic or a variable after '@' fails at
    // the name's position.
    if (!s || s->kind != Symbol::Func) {
        fail_at(np, "Script routine expected after '@'");
    }
    Type* t = new_type(Kind::Proc);
    // Each '@' builds a fresh Proc type carrying its own copy of the routine's signature, which
    // proc_call later reads.
    t->sig = std::make_shared<Signature>(s->fn->sig);
    // The constant's value is the FuncInfo pointer itself, stored as an integer.
    return const_int(static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(s->fn)), t, p);
}

Expr* Parser::proc_call(Expr* target, SourcePos p) {
    // parse_designator calls this only when the type's kind is Proc and a '(' follows, so sig is
    // taken from that type.
    const Signature& sig = *target->type->sig;
    auto* c = mk<ProcCall>(p, target);
    c->args = parse_args(sig.params, type_name(target->type), p, Tok::LParen, Tok::RParen, true);
    // plan runs only after the arguments are parsed and coerced.
    c->plan(sig);
    // A signature without a result is a procedure, and the call is typed Void.
    c->type = sig.result ? sig.result : builtin(Kind::Void);
    return c;
}

// set_literal ::= '[' [expr ['..' expr] {',' expr ['..' expr]}] ']'
Expr* Parser::parse_set_literal() {
    SourcePos p = tok_.pos;
    expect(Tok::LBracket);
    auto* sb = mk<SetBuild>(p);
    // The element type comes from the first item only; later items are not checked against it
    // here.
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
    // `[]` has no element and becomes EmptySet with a null elem.
    Type* t = new_type(elem ? Kind::Set : Kind::EmptySet);
    t->elem = elem;
    // The bound is capped: a literal of an ordinal type wider than kMaxOrdinal still gets high =
    // kMaxOrdinal.
    if (elem && is_ordinal(elem)) { // on its own, a literal holds what any set can
        t->high = std::min(ord_high(elem), SetObj::kMaxOrdinal);
    }
    sb->type = t;
    // big is decided from the capped type, so it agrees with the high set just above.
    sb->big = is_big_set(t);
    return sb;
}

Expr* Parser::parse_ident_factor() {
    SourcePos p = tok_.pos;
    // with-scopes are searched before ordinary lookup, so inside a `with` a member shadows a
    // global of the same name.
    if (!withs_.empty()) {
        if (Expr* e = with_member(p)) {
            return parse_designator(e);
        }
    }
    std::string name = tok_.text;
    std::string l = lower(name);
    Symbol* s = lookup(l);
    if (!s) {
        // fail reports at the identifier itself, since next() has not run yet.
        fail("Unknown identifier '" + name + "'");
    }
    next();
    switch (s->kind) {
    case Symbol::Var:
        return parse_designator(var_node(*s, p));
    case Symbol::Const:
        return parse_designator(const_value(s->cval, s->type, p));
    case Symbol::Func:
        // A script function name is called at once, with or without parentheses; '@' is the way to
        // get it as a value.
        return parse_designator(parse_call_args_script(s->fn, p));
    case Symbol::Host: {
        auto* c = mk<HostCall>(p);
        c->fn = s->host;
        c->args =
            parse_args(s->host->sig.params, s->host->sig.name, p, Tok::LParen, Tok::RParen, true);
        c->type = s->host->sig.result ? s->host->sig.result : builtin(Kind::Void);
        return parse_designator(c);
    }
    case Symbol::Intrin:
        return parse_designator(parse_intrinsic(s->intrinsic, p, name));
    case Symbol::TypeName: {
        Type* t = s->type;
        // `TClass.Name` is only ever a constructor call; a class name without a dot falls through
        // to the cast below.
        if (t->kind == Kind::Class && tok_.t == Tok::Dot) {
            next();
            SourcePos mp = tok_.pos;
            std::string mname = expect_ident();
            const ClassInfo* exception = reg_.find_class("exception");
            // CreateFmt is rewritten only for classes derived from the registered "exception"
            // class: `E.CreateFmt('x %d', [1])` becomes Create with the single argument Format('x
            // %d', [1]).
            bool create_fmt =
                lower(mname) == "createfmt" && exception && t->cls->derives_from(exception);
            const Method* m = t->cls->find_method(create_fmt ? "create" : lower(mname));
            // A class name with an ordinary method or an unknown name fails here; constructors can
            // be called only this way, as parse_member rejects them on objects.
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
            // A constructor call is typed as the class it names, not as the method's own result.
            mc->type = t;
            return parse_designator(mc);
        }
        // A cast: Integer(x), Char(65), TStringList(obj), string(c).
        expect(Tok::LParen);
        Expr* e = parse_expr();
        expect(Tok::RParen);
        // Ordinal to ordinal keeps the value and relabels the type; Enum and Boolean targets wrap
        // as Int64 and others as their own kind, so Char(65) gives a Char.
        if (is_ordinal(t) && is_ordinal(e->type)) {
            Kind k = t->kind == Kind::Enum || t->kind == Kind::Boolean ? Kind::Int64 : t->kind;
            Expr* w = mk<WrapInt>(p, e, k);
            w->type = t;
            return parse_designator(fold(w));
        }
        // A class or nil that is not a variable is simply retyped in place; a class-typed variable
        // instead gets a ClassCast node below.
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
        // A String target takes whatever coerce accepts; with a Variant on either side, the pair
        // must also be assignable.
        if (t->kind == Kind::String ||
            ((t->kind == Kind::Variant || e->type->kind == Kind::Variant) &&
             assignable(e->type, t))) {
            return parse_designator(coerce(e, t, p)); // string(c), Variant(5), Integer(v)
        }
        // Real(x) accepts any numeric operand and converts it.
        if (t->kind == Kind::Real && is_numeric(e->type)) {
            return parse_designator(to_real(e, p));
        }
        // Any other pair, such as Integer to a class or a record cast, is rejected.
        fail_at(p, "Invalid type cast");
    }
    }
    // Reached only for a symbol kind that the switch does not handle.
    fail_at(p, "Unknown identifier '" + name + "'");
}

Expr* Parser::parse_call_args_script(FuncInfo* fn, SourcePos p) {
    auto* c = mk<ScriptCall>(p);
    c->fn = fn;
    c->args = parse_args(fn->sig.params, fn->sig.name, p, Tok::LParen, Tok::RParen, true);
    // plan needs the final argument list, so it runs after parse_args has filled defaults and
    // coerced.
    c->plan();
    c->type = fn->sig.result ? fn->sig.result : builtin(Kind::Void);
    return c;
}

std::vector<Expr*> Parser::parse_args(const std::vector<Param>& params, const std::string& name,
                                      SourcePos p, Tok open, Tok close, bool parens_optional) {
    std::vector<Expr*> args;
    std::vector<SourcePos> where;
    // Arguments are read only when the opening token is present; otherwise the list starts empty.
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
    // Trailing defaults fill the gaps: for params (a, b = 1, c = 2) and one argument, b's and c's
    // defaults are appended, giving 3; they stop at the first parameter without a default.
    while (args.size() < params.size() && params[args.size()].has_default) {
        const Param& prm = params[args.size()];
        where.push_back(p);
        args.push_back(const_value(prm.default_value, prm.type, p));
    }
    // This catches both too few arguments and too many.
    if (args.size() != params.size()) {
        fail_at(p, "Wrong number of arguments for '" + name + "': expected " +
                       std::to_string(params.size()) + ", found " + std::to_string(args.size()));
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Param& prm = params[i];
        // var and out arguments must be variables, and their types must match closely rather than
        // through coerce.
        if (prm.mode == ParamMode::Var || prm.mode == ParamMode::Out) {
            if (!args[i]->is_lvalue()) {
                fail_at(where[i],
                        "Variable required for parameter '" + prm.name + "' of '" + name + "'");
            }
            Type* at = args[i]->type;
            // Ordinal kinds other than integers, Char and Boolean, and records, static arrays and
            // sets, need the very same Type object; an Integer variable passed for an Int64 var
            // parameter fails because the kinds differ.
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
            // Value parameters are coerced, and errors point at the argument's own position; for a
            // filled default that is the call's position.
            args[i] = coerce(args[i], prm.type, where[i]);
        }
    }
    return args;
}

// designator ::= {'.' ident | '[' expr {',' expr} ']' | '(' args ')'}
Expr* Parser::parse_designator(Expr* e) {
    for (;;) {
        SourcePos p = tok_.pos;
        if (tok_.t == Tok::Dot) {
            // A dot after anything but a record or a class ends the designator and leaves the dot
            // to the caller.
            if (e->type->kind == Kind::Record) {
                next();
                SourcePos fp = tok_.pos;
                std::string f = expect_ident();
                int idx = -1;
                // Field names are compared case-insensitively.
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
            // Strings take a single index coerced to Integer and yield a Char; `s[1, 2]` fails at
            // the expected ']'.
            if (k == Kind::String) {
                next();
                Expr* i = coerce(parse_expr(), builtin(Kind::Integer), p);
                expect(Tok::RBracket);
                e = mk<StrIndex>(p, e, i);
                e->type = builtin(Kind::Char);
                continue;
            }
            if (k == Kind::StaticArray || k == Kind::DynArray) {
                next();
                // `a[i, j]` is read as a[i][j]: each comma step checks that the element type just
                // reached is again an array.
                do {
                    if (e->type->kind != Kind::StaticArray && e->type->kind != Kind::DynArray) {
                        fail_at(p, "Array expected");
                    }
                    bool dyn = e->type->kind == Kind::DynArray;
                    // Dynamic arrays are indexed from 0 by Int64; static arrays check against
                    // their declared index type and pass their low bound.
                    Type* it = dyn ? builtin(Kind::Int64) : e->type->index;
                    Expr* i = parse_expr();
                    if (!is_ordinal(i->type)) {
                        fail_at(p, "Ordinal index expected");
                    }
                    // Integer index kinds are interchangeable, so a Byte index into an
                    // Integer-indexed array is accepted even when assignable says no.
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
                // `obj[i]` on an object reads the class's default property through its getter; its
                // index comes in brackets, which are mandatory.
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
        // A procedural value is called only when '(' follows; a bare procedural variable stays a
        // value.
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
    // The leading dot has already been consumed by parse_designator.
    SourcePos mp = tok_.pos;
    std::string name = expect_ident();
    std::string l = lower(name);
    if (const Method* m = cls->find_method(l)) {
        // Constructors are rejected on an object; they are called on the class name in
        // parse_ident_factor.
        if (m->constructor) {
            fail_at(mp, "Constructors are called on the class");
        }
        auto* mc = mk<MethodCall>(p);
        mc->obj = obj;
        mc->cls = cls;
        mc->sig = &m->sig;
        mc->fn = &m->fn;
        // The flag is chosen by name alone, so a method called Free on any class gets it.
        mc->nil_ok = l == "free";
        mc->label = m->sig.name;
        mc->args = parse_args(m->sig.params, name, mp, Tok::LParen, Tok::RParen, true);
        mc->type = m->sig.result ? m->sig.result : builtin(Kind::Void);
        return mc;
    }
    // Methods are searched first, so a property with the same lowercased name as a method is never
    // reached here.
    if (const Property* prop = cls->find_prop(l)) {
        auto* mc = mk<MethodCall>(p);
        mc->obj = obj;
        mc->cls = cls;
        mc->prop = prop;
        mc->sig = &prop->get_sig;
        mc->fn = &prop->getter;
        mc->label = "get " + prop->name;
        // An indexed property needs '[' because parens_optional is false; a plain property takes
        // no arguments and only calls its getter.
        if (!prop->index.empty()) {
            mc->args = parse_args(prop->index, name, mp, Tok::LBracket, Tok::RBracket, false);
        }
        mc->type = prop->type;
        return mc;
    }
    fail_at(mp, "Unknown member '" + name + "' of class '" + cls->name + "'");
}

} // namespace dln::pascal
