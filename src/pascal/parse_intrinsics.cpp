// The intrinsics (Length, High, Inc, Copy, Format, ...; their names are in
// kIntrinsicNames): routines whose arguments the parser checks itself because
// no Pascal declaration says what they accept.

#include "pascal/library.h"
#include "pascal/parser.h"

#include <algorithm>
#include <functional>

namespace dln::pascal {

Expr* Parser::parse_intrinsic(Intrinsic what, SourcePos p, const std::string& name) {
    std::vector<Expr*> args;
    std::vector<SourcePos> where;
    // Without '(' the list stays empty, and every case below asks for at least one argument, so a
    // bare name fails in count.
    if (accept(Tok::LParen)) {
        // High(T) / Low(T) of a type name: the type's bounds.
        if ((what == Intrinsic::High || what == Intrinsic::Low) && tok_.t == Tok::Ident) {
            Symbol* ts = lookup(lower(tok_.text));
            if (ts && ts->kind == Symbol::TypeName && peek_token().t == Tok::RParen) {
                Type* t = ts->type;
                SourcePos tp = tok_.pos;
                next();
                // The two next() calls consume the type name and the ')'.
                next();
                bool high = what == Intrinsic::High;
                if (t->kind == Kind::StaticArray) {
                    // A static array type gives its declared bound, typed Integer.
                    return const_int(high ? t->high : t->low, builtin(Kind::Integer), p);
                }
                if (!is_ordinal(t)) {
                    fail_at(tp, "Type mismatch: " + name + " needs an ordinal or array type");
                }
                // An ordinal type's bound is typed as that type itself, so High(Boolean) is a
                // Boolean constant.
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
    // count(1, 2) with 3 arguments reports "expected 1 or 2, found 3".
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
        // node copies args when it is called, so every coerce replacement in a case must run
        // before node, as each case does.
        n->args = args;
        n->type = t;
        return n;
    };
    auto lvalue = [&](std::size_t i) {
        if (!args[i]->is_lvalue()) {
            fail_at(where[i], "Variable required");
        }
    };
    // Integer kinds and Char keep their kind; other ordinals, such as Boolean and enums, are
    // handled as Int64.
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
            // Static arrays fold to constants: for array[3..7], Low is 3, High is 7 and Length is
            // 7 - 3 + 1 = 5.
            std::int64_t v = what == Intrinsic::Low    ? t->low
                             : what == Intrinsic::High ? t->high
                                                       : t->high - t->low + 1;
            return const_int(v, builtin(Kind::Integer), p);
        }
        // A string's Low is always 1; its High and Length are computed at run time, and
        // GetArrayLength does not take strings.
        if (t->kind == Kind::String && what != Intrinsic::GetArrayLength) {
            if (what == Intrinsic::Low) {
                return const_int(1, builtin(Kind::Integer), p);
            }
            return node(builtin(Kind::Integer));
        }
        if (t->kind == Kind::DynArray) {
            // A dynamic array's Low is always 0; High and Length need the run-time length.
            if (what == Intrinsic::Low) {
                return const_int(0, builtin(Kind::Integer), p);
            }
            return node(builtin(Kind::Integer));
        }
        // For an ordinal value the bounds come from its type, never from the value it holds.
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
        // SetArrayLength takes only dynamic arrays; SetLength also takes strings.
        if (k != Kind::DynArray && !(k == Kind::String && what == Intrinsic::SetLength)) {
            fail_at(where[0], "Type mismatch: " + name + " needs a dynamic array" +
                                  (what == Intrinsic::SetLength ? " or a string" : ""));
        }
        args[1] = coerce(args[1], builtin(Kind::Int64), where[1]);
        return node(builtin(Kind::Void));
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
            // The optional step is coerced to Int64 whatever the variable's kind.
            args[1] = coerce(args[1], builtin(Kind::Int64), where[1]);
        }
        auto* n = node(builtin(Kind::Void));
        // kind records the variable's kind for the run-time step, following kind_of.
        n->kind = kind_of(t);
        return n;
    }
    case Intrinsic::Ord: {
        count(1, 1);
        if (!is_ordinal(args[0]->type)) {
            fail_at(where[0], "Ordinal expression expected");
        }
        // Only an Int64 operand gives an Int64 result; Cardinal and all other ordinals give
        // Integer.
        Type* rt =
            args[0]->type->kind == Kind::Int64 ? builtin(Kind::Int64) : builtin(Kind::Integer);
        // A constant operand folds at once: Ord('A') is 65, as one-character literals are Char
        // constants.
        if (args[0]->is_const()) {
            return const_int(static_cast<ConstExpr*>(args[0])->value.i, rt, p);
        }
        return node(rt);
    }
    case Intrinsic::Chr: {
        count(1, 1);
        args[0] = coerce(args[0], builtin(Kind::Int64), where[0]);
        if (args[0]->is_const()) {
            // A constant keeps only its low 8 bits: Chr(321) becomes Char 65.
            return const_int(static_cast<std::uint8_t>(static_cast<ConstExpr*>(args[0])->value.i),
                             builtin(Kind::Char), p);
        }
        return node(builtin(Kind::Char));
    }
    case Intrinsic::Succ:
    case Intrinsic::Pred: {
        count(1, 1);
        if (!is_ordinal(args[0]->type)) {
            fail_at(where[0], "Ordinal expression expected");
        }
        // The result keeps the operand's type, so Succ of an enum value stays that enum.
        auto* n = node(args[0]->type);
        n->kind = kind_of(args[0]->type);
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
        auto* n = node(builtin(Kind::Void));
        // extra holds the largest ordinal the set can hold: kMaxOrdinal for a big set, otherwise
        // 63.
        n->extra = is_big_set(args[0]->type) ? SetObj::kMaxOrdinal : 63;
        return n;
    }
    case Intrinsic::Copy:
        // A dynamic array as the first argument selects the array form with one to three
        // arguments, marked by extra = 1; anything else is the string form, which needs all three.
        if (!args.empty() && args[0]->type->kind == Kind::DynArray) {
            // Copy(A [, Index [, Count]]): a new array of the elements from
            // Index (counted from 0).
            count(1, 3);
            for (std::size_t i = 1; i < args.size(); ++i) {
                args[i] = coerce(args[i], builtin(Kind::Int64), where[i]);
            }
            IntrinsicExpr* n = node(args[0]->type);
            n->extra = 1;
            return n;
        }
        count(3, 3);
        args[0] = coerce(args[0], builtin(Kind::String), where[0]);
        args[1] = coerce(args[1], builtin(Kind::Int64), where[1]);
        args[2] = coerce(args[2], builtin(Kind::Int64), where[2]);
        return node(builtin(Kind::String));
    case Intrinsic::Delete:
        count(3, 3);
        lvalue(0);
        if (args[0]->type->kind != Kind::String) {
            fail_at(where[0], "String variable required");
        }
        args[1] = coerce(args[1], builtin(Kind::Int64), where[1]);
        args[2] = coerce(args[2], builtin(Kind::Int64), where[2]);
        return node(builtin(Kind::Void));
    case Intrinsic::Insert:
        count(3, 3);
        // Insert's order is (source, variable, index): the string to insert comes first and the
        // target variable second.
        args[0] = coerce(args[0], builtin(Kind::String), where[0]);
        lvalue(1);
        if (args[1]->type->kind != Kind::String) {
            fail_at(where[1], "String variable required");
        }
        args[2] = coerce(args[2], builtin(Kind::Int64), where[2]);
        return node(builtin(Kind::Void));
    case Intrinsic::Pos:
        count(2, 2);
        args[0] = coerce(args[0], builtin(Kind::String), where[0]);
        args[1] = coerce(args[1], builtin(Kind::String), where[1]);
        return node(builtin(Kind::Integer));
    case Intrinsic::Format: {
        count(2, 2);
        args[0] = coerce(args[0], builtin(Kind::String), where[0]);
        // The argument list must be a bracket literal; it was parsed as a set literal, and its
        // items are reused as the values to format instead of building a set.
        auto* sb = dynamic_cast<SetBuild*>(args[1]);
        if (!sb) {
            fail_at(where[1], "Format needs its arguments as a list in brackets");
        }
        auto* n = mk<IntrinsicExpr>(p);
        n->what = what;
        n->type = builtin(Kind::String);
        n->args.push_back(args[0]);
        for (auto& [a, b] : sb->items) {
            if (b) {
                fail_at(where[1], "Ranges are not allowed in an argument list");
            }
            Kind k = a->type->kind;
            FormatArg::Kind fk;
            // Int64 and Cardinal use the 64-bit slot; other integers, Booleans and enums use the
            // Integer slot, and fmt_kinds runs parallel to args after the format string.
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
        // Strings are accepted as well as objects, dynamic arrays and routines.
        if (k != Kind::Class && k != Kind::DynArray && k != Kind::String && k != Kind::Proc) {
            fail_at(where[0], "Type mismatch: Assigned needs an object, an array or a routine");
        }
        return node(builtin(Kind::Boolean));
    }
    case Intrinsic::Abs:
    case Intrinsic::Sqr: {
        count(1, 1);
        if (!is_numeric(args[0]->type)) {
            fail_at(where[0], "Number expected");
        }
        if (what == Intrinsic::Abs) {
            // Abs always converts to Real, so Abs(-3) yields 3.0.
            args[0] = to_real(args[0], where[0]); // Abs gives a real, as the reference does
            return fold(node(builtin(Kind::Real)));
        }
        // Sqr keeps Real and Int64 and widens every other numeric kind to Integer.
        Type* t = args[0]->type->kind == Kind::Real    ? builtin(Kind::Real)
                  : args[0]->type->kind == Kind::Int64 ? builtin(Kind::Int64)
                                                       : builtin(Kind::Integer);
        auto* n = node(t);
        n->kind = t->kind;
        return fold(n);
    }
    case Intrinsic::StrGet:
        count(2, 2);
        args[0] = coerce(args[0], builtin(Kind::String), where[0]);
        args[1] = coerce(args[1], builtin(Kind::Int64), where[1]);
        return node(builtin(Kind::Char));
    case Intrinsic::StrSet:
        count(3, 3);
        // StrSet's order is (char, index, string variable), with the variable last.
        args[0] = coerce(args[0], builtin(Kind::Char), where[0]);
        args[1] = coerce(args[1], builtin(Kind::Int64), where[1]);
        lvalue(2);
        if (args[2]->type->kind != Kind::String) {
            fail_at(where[2], "String variable required");
        }
        return node(builtin(Kind::Void));
    case Intrinsic::Exit:
    case Intrinsic::Break:
    case Intrinsic::Continue:
        // Exit, Break and Continue are statements and fall through to the failure below.
        break;
    }
    fail_at(p, "'" + name + "' cannot be used in an expression");
}

} // namespace dln::pascal
