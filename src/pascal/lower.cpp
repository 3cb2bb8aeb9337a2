// The lowering to nodes: which node an assignment, an operator, a sign or a
// conversion becomes, given the checked types of its operands (what Lua keeps
// in lcode.c). Constants are folded here as they are built.

#include "pascal/library.h"
#include "pascal/parser.h"

#include <algorithm>
#include <functional>

namespace dln::pascal {

// ---- constants ------------------------------------------------------------------------

Expr* Parser::const_int(std::int64_t v, Type* t, SourcePos p) {
    auto* c = mk<ConstExpr>(p);
    c->value = Value::integer(v);
    c->type = t;
    return c;
}

Expr* Parser::const_value(Value v, Type* t, SourcePos p) {
    auto* c = mk<ConstExpr>(p);
    c->value = std::move(v);
    c->type = t;
    return c;
}

// Folds first, so an expression such as `2*3` counts as the constant 6. Each ordinal constant is
// read from its integer field i.
std::int64_t Parser::const_ordinal(Expr* e, SourcePos p) {
    e = fold(e);
    if (!e->is_const() || !is_ordinal(e->type)) {
        fail_at(p, "Ordinal constant expected");
    }
    return static_cast<ConstExpr*>(e)->value.i;
}

// Evaluates an expression once at compile time when every child is a constant expression. A child
// that is no Expr, or that is not constant, leaves e unchanged. The result is a ConstExpr with e's
// own type.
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
    // Nodes without children (variables, for example) and every kind of call, intrinsic and array
    // constructor are never evaluated here, even when all their arguments are constants.
    if (e->kids().empty() || dynamic_cast<ScriptCall*>(e) || dynamic_cast<HostCall*>(e) ||
        dynamic_cast<MethodCall*>(e) || dynamic_cast<IntrinsicExpr*>(e) ||
        dynamic_cast<ArrayBuild*>(e)) {
        return e;
    }
    // With no frame at all, only trees built wholly from constants can be evaluated.
    Frame f{nullptr, nullptr, nullptr};
    try {
        Value v;
        // Ordinals and small sets are evaluated as integers, a small set being held as an integer
        // bitmask; reals take eval_real, and everything else takes the general eval.
        if (is_ordinal(e->type) || (e->type->kind == Kind::Set && !is_big_set(e->type))) {
            v = Value::integer(e->eval_int(f));
        } else if (e->type->kind == Kind::Real) {
            v = Value::real(e->eval_real(f));
        } else {
            v = e->eval(f);
        }
        return const_value(std::move(v), e->type, e->pos);
    } catch (const ScriptError& err) {
        // A ScriptError thrown during this evaluation becomes a compile error at the expression,
        // with the error's parameter text as the message.
        fail_at(e->pos, err.param());
    }
}

// ---- conversions ----------------------------------------------------------------------

Expr* Parser::to_real(Expr* e, SourcePos p) {
    if (e->type->kind == Kind::Real) {
        return e;
    }
    // Folding right away turns a constant 3 into the constant 3.0.
    Expr* r = mk<IntToReal>(p, e);
    r->type = builtin(Kind::Real);
    return fold(r);
}

Expr* Parser::to_variant(Expr* e, SourcePos p) {
    Kind k = e->type->kind;
    if (k == Kind::Variant) {
        return e;
    }
    // Strings and Chars get the String tag, reals the Real tag and booleans the Boolean tag; every
    // other kind, integers included, gets Integer. A Char is first made a one-character String.
    VarTag tag = k == Kind::Real                        ? VarTag::Real
                 : k == Kind::String || k == Kind::Char ? VarTag::String
                 : k == Kind::Boolean                   ? VarTag::Boolean
                                                        : VarTag::Integer;
    if (k == Kind::Char) {
        e = to_string(e, p);
    }
    Expr* r = mk<ToVariant>(p, e, tag);
    r->type = builtin(Kind::Variant);
    return r;
}

// Expects a String or a Char; a Char gets a CharToStr node, which folds a constant character into
// a string constant.
Expr* Parser::to_string(Expr* e, SourcePos p) {
    if (e->type->kind == Kind::String) {
        return e;
    }
    Expr* r = mk<CharToStr>(p, e);
    r->type = builtin(Kind::String);
    return fold(r);
}

bool Parser::same_signature(const Signature& a, const Signature& b) const {
    // Enums, records, arrays, sets, classes and procedural types match only when they are the very
    // same Type. Every other kind matches on kind alone, so two differently named Integer types
    // match. A procedure's null result matches only another null result.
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
    // Each parameter must agree both on by_ref and on type.
    for (std::size_t i = 0; i < a.params.size(); ++i) {
        if (a.by_ref(i) != b.by_ref(i) || !same_type(a.params[i].type, b.params[i].type)) {
            return false;
        }
    }
    return true;
}

namespace {

// The built-in Pointer: an address held as an integer, nil being 0.
bool is_pointer(const Type* t) {
    return t->kind == Kind::Int64 && t->name == "Pointer";
}

} // namespace

bool Parser::assignable(Type* from, Type* to) const {
    if (from == to) {
        return true;
    }
    Kind f = from->kind, t = to->kind;
    // Every integer kind takes every other; a narrowing is left to coerce.
    if (is_integer(from) && is_integer(to)) {
        return true;
    }
    // Variant converts both ways with non-enum ordinals, reals and strings; enums, sets, classes
    // and arrays never become Variant.
    if (t == Kind::Variant) {
        return f == Kind::Variant || (is_ordinal(from) && f != Kind::Enum) || f == Kind::Real ||
               f == Kind::String;
    }
    if (f == Kind::Variant) {
        return (is_ordinal(to) && t != Kind::Enum) || t == Kind::Real || t == Kind::String;
    }
    // Integers widen to Real, but a Real never goes to an integer kind.
    if (t == Kind::Real && (is_integer(from) || f == Kind::Real)) {
        return true;
    }
    // A Char becomes a String but not the reverse; coerce reports that case with a message of its
    // own.
    if (t == Kind::String && (f == Kind::String || f == Kind::Char)) {
        return true;
    }
    if (f == t && (f == Kind::Char || f == Kind::Boolean || f == Kind::String)) {
        return true;
    }
    if (t == Kind::Set && f == Kind::EmptySet) {
        return true;
    }
    // A set takes another set whose element is the same Type, the same non-enum kind, or any
    // integer kind when its own element is an integer kind.
    if (t == Kind::Set && f == Kind::Set) {
        return from->elem == to->elem ||
               (from->elem && to->elem && from->elem->kind == to->elem->kind &&
                from->elem->kind != Kind::Enum) ||
               (from->elem && to->elem && is_integer(from->elem) && is_integer(to->elem));
    }
    if (t == Kind::DynArray && (f == Kind::EmptySet || f == Kind::Nil)) {
        return true;
    }
    // The element kinds must be equal and not just assignable: a dynamic array of Integer does not
    // go to one of Int64. Records must be the same record type.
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
    // A class value goes to a variable of its own class or of any class it derives from.
    if (t == Kind::Class && f == Kind::Class) {
        return from->cls->derives_from(to->cls);
    }
    return false;
}

// Returns e converted to `to`, adding a conversion node where one is needed, or fails with a type
// mismatch. Wherever a node is added it is folded, so constants stay constant.
Expr* Parser::coerce(Expr* e, Type* to, SourcePos p) {
    Type* from = e->type;
    if (from == to) {
        return e;
    }
    // A `[...]` constructor takes its meaning from its target. For a dynamic array it becomes an
    // ArrayBuild of coerced items, where ranges are refused. For a set the SetBuild is edited in
    // place and refolded.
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
                    std::int64_t v = static_cast<ConstExpr*>(x)->value.i;
                    // For example, with set bounds 0..31 the constant item 40 fails here rather
                    // than being coerced.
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
    if (from->kind == Kind::Nil && is_pointer(to)) {
        return const_int(0, to, p);
    }
    if (!assignable(from, to)) {
        // Example: assigning the constant 'ab' to a Char reports "found a string of 2 characters".
        if (from->kind == Kind::String && to->kind == Kind::Char && e->is_const()) {
            fail_at(p, "Type mismatch: expected Char, found a string of " +
                           std::to_string(str_of(static_cast<ConstExpr*>(e)->value).size()) +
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
        // Widening to Int64, or a change between types of the same kind, needs no node. Only a
        // constant takes on the target type, so it folds later with that type.
        if (to->kind == Kind::Int64 || from->kind == to->kind) {
            if (from->kind != to->kind) {
                e->type = e->is_const() ? to : e->type;
            }
            return e;
        }
        // Every other integer change gets a WrapInt of the target kind; it is folded, so a
        // constant is converted at once.
        Expr* w = mk<WrapInt>(p, e, to->kind);
        w->type = to;
        return fold(w);
    }
    if (to->kind == Kind::Real) {
        e = to_real(e, p);
        // An integer, or a Real not marked single, going to a single target gets a ToSingle step
        // after its conversion to Real.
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
    // Between the small integer form and the bitmap form of sets, a SetResize changes the
    // representation.
    if (from->kind == Kind::Set && to->kind == Kind::Set && is_big_set(from) != is_big_set(to)) {
        Expr* r = mk<SetResize>(p, e, is_big_set(to));
        r->type = to;
        return fold(r);
    }
    // The rest (chars, booleans, enums, classes, procedural values, dynamic arrays) already share
    // one representation.
    return e;
}

// ---- assignment -----------------------------------------------------------------------

Expr* Parser::require_lvalue(Expr* e, SourcePos p) {
    if (!e->is_lvalue()) {
        fail_at(p, "Variable required");
    }
    return e;
}

// The value is coerced to the target's type first, so every node below receives a value of that
// type.
Stmt* Parser::make_assign(Expr* target, Expr* value, SourcePos p) {
    Type* t = target->type;
    value = coerce(value, t, p);
    // Ordinals, small sets and procedural values take integer assignment nodes, with slot-based
    // forms for locals and globals. Classes are picked out inside this group and take the general
    // Assign.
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
            // Matches only the same kind of variable with the same slot: a local never matches a
            // global or a var parameter.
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
                // A null node counts as pure; a script call never does.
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
            // `S := S + 'a' + T` parses as ((S + 'a') + T). The loop collects T and then 'a',
            // leaving S, and the reversal gives ['a', T]. At most kMaxPieces are collected; in a
            // longer chain the leftover left side is still a concatenation, matches no variable,
            // and a plain Assign follows.
            std::vector<Expr*> pieces; // collected right to left
            pieces.reserve(AppendStr::kMaxPieces);
            pieces.push_back(cat->rhs);
            Expr* left = cat->lhs;
            while (pieces.size() < AppendStr::kMaxPieces) {
                auto* inner = dynamic_cast<StrConcat*>(left);
                if (!inner) {
                    break;
                }
                pieces.push_back(inner->rhs);
                left = inner->lhs;
            }
            std::reverse(pieces.begin(), pieces.end());
            bool all_pure = true;
            for (Expr* piece : pieces) {
                all_pure = all_pure && pure(piece);
            }
            // The innermost left operand must be the target itself, so `S := T + S` is not turned
            // into an append. A single piece is taken without the purity test; two or more must
            // all be pure.
            if (same_var(left, target) && (pieces.size() == 1 || all_pure)) {
                return mk<AppendStr>(p, target, std::move(pieces));
            }
        }
    }
    return mk<Assign>(p, target, value);
}

// ---- operators ------------------------------------------------------------------------

Expr* Parser::apply_sign(bool negative, Expr* e, SourcePos p, const char* error) {
    // Unary plus returns e as it is. Unary minus on a Variant is left to run time, and any other
    // non-numeric operand fails with the caller's message.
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
        r->type = builtin(Kind::Real);
    } else {
        // Int64 and Cardinal negate as Int64; every other integer kind negates as Integer. Folding
        // turns `-5` into the constant -5.
        Kind rk = k == Kind::Int64 || k == Kind::Cardinal ? Kind::Int64 : Kind::Integer;
        r = mk<Unary>(p, Unary::NegInt, rk, e);
        r->type = builtin(rk);
    }
    return fold(r);
}

// An operator with a Variant operand: the other operand becomes a Variant and
// the operation is chosen while running.
Expr* Parser::variant_binary(Tok op, Expr* l, Expr* r, SourcePos p) {
    // Only the non-Variant side is checked: it must be an ordinal (not an enum), a Real or a
    // String.
    Type* other = l->type->kind == Kind::Variant ? r->type : l->type;
    if (!assignable(other, builtin(Kind::Variant))) {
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
            e->type = builtin(Kind::Boolean);
            return e;
        }
    }
    static const std::pair<Tok, Op> arith[] = {
        {Tok::Plus, Op::Add}, {Tok::Minus, Op::Sub}, {Tok::Star, Op::Mul}, {Tok::Slash, Op::Div},
        {Tok::Div, Op::Div},  {Tok::Mod, Op::Mod},   {Tok::And, Op::And},  {Tok::Or, Op::Or},
        {Tok::Xor, Op::Xor},  {Tok::Shl, Op::Shl},   {Tok::Shr, Op::Shr}};
    for (const auto& [t, o] : arith) {
        if (t == op) {
            // Op::Div serves both `/` and `div`; the flag is true only for `/`, which tells the
            // run-time operation which division was written.
            Expr* e = mk<VarBinary>(p, o, l, r, op == Tok::Slash);
            e->type = builtin(Kind::Variant);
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
    // nil beside a Pointer is the address 0 (P = nil, P <> nil).
    if (is_pointer(l->type) && r->type->kind == Kind::Nil) {
        r = const_int(0, l->type, r->pos);
    } else if (l->type->kind == Kind::Nil && is_pointer(r->type)) {
        l = const_int(0, r->type, l->pos);
    }
    Type* lt = l->type;
    Type* rt = r->type;
    auto mismatch = [&]() -> Expr* {
        fail_at(p, std::string("Type mismatch: ") + type_name(lt) + " " + tok_text(op) + " " +
                       type_name(rt));
    };
    // The result kind of an integer operation is Int64 when either side is Int64. With a Cardinal,
    // it is Cardinal when both sides are unsigned and Int64 otherwise: Cardinal + Byte gives
    // Cardinal, Cardinal + Integer gives Int64. Any other pair, such as Byte + Word, gives
    // Integer.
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
    // Any operator but `in` with a Variant side goes to variant_binary before any other check.
    if ((lt->kind == Kind::Variant || rt->kind == Kind::Variant) && op != Tok::In) {
        return variant_binary(op, l, r, p);
    }
    auto int_op = [&](Op o) -> Expr* {
        Kind k = int_kind();
        Expr* e = nullptr;
        // An Integer local plus or minus a constant, as in `I + 1`, gets a node that reads the
        // slot directly.
        if (k == Kind::Integer && r->is_const() && dynamic_cast<LocalVar*>(l) &&
            (o == Op::Add || o == Op::Sub)) {
            int slot = static_cast<LocalVar*>(l)->slot;
            std::int64_t c = static_cast<ConstExpr*>(r)->value.i;
            if (o == Op::Add) {
                e = mk<IntLocalConst<Op::Add>>(p, slot, c, k);
            } else {
                e = mk<IntLocalConst<Op::Sub>>(p, slot, c, k);
            }
        } else {
            e = adopt(p, make_int_binary(o, k, l, r));
        }
        e->type = builtin(k);
        return fold(e);
    };
    auto cmp = [&](Op o) -> Expr* {
        Expr* e;
        bool l_ord = is_ordinal(lt) || lt->kind == Kind::Set || lt->kind == Kind::EmptySet;
        bool r_ord = is_ordinal(rt) || rt->kind == Kind::Set || rt->kind == Kind::EmptySet;
        // The first match decides: Real when either side is Real and both are numeric, then String
        // when either side is a String and both are String or Char. Two Chars fall through to the
        // ordinal branch.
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
                // On sets, `<=` and `>=` mean subset and superset, while `<` and `>` are refused.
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
                std::int64_t c = static_cast<ConstExpr*>(r)->value.i;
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
        e->type = builtin(Kind::Boolean);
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
        // A literal constructor on the right is never built into a set: `x in [1, 5..9]` becomes
        // item and range tests, each item checked against x's type.
        if (auto* sb = dynamic_cast<SetBuild*>(r)) {
            auto* il = mk<InList>(p);
            il->element = l;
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
        e->type = builtin(Kind::Boolean);
        return e;
    }
    // Two Chars concatenate too: `'a' + 'b'` gives a String.
    case Tok::Plus:
        if ((lt->kind == Kind::String || lt->kind == Kind::Char) &&
            (rt->kind == Kind::String || rt->kind == Kind::Char)) {
            Expr* e = mk<StrConcat>(p, to_string(l, p), to_string(r, p));
            e->type = builtin(Kind::String);
            return fold(e);
        }
        [[fallthrough]];
    case Tok::Minus:
    case Tok::Star: {
        // Set `+`, `-` and `*` are union, difference and intersection, done as bitmap operations
        // or as Int64 bit operations on small sets. `[] + []` has no set type and is refused.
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
            e->type = builtin(Kind::Real);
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
            e->type = builtin(Kind::Real);
            return fold(e);
        }
        return int_op(Op::Div); // both integers: integer division, as the reference does
    case Tok::Div:
    case Tok::Mod:
    case Tok::Shl:
    case Tok::Shr:
        // These take integers only, so `div` on a Real operand is a mismatch.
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
            e->type = builtin(Kind::Boolean);
            return fold(e);
        }
        // On integer operands, `and`, `or` and `xor` are bitwise and typed like arithmetic through
        // int_op.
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
