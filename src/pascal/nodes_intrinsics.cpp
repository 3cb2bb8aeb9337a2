// The intrinsics: Length, Copy, Inc, Format, ... evaluated in place.

#include "pascal/nodes_intrinsics.h"
// Every family in view: the optimiser guesses the targets of virtual calls
// from the overrides it sees (with Expr::ref alone it warns of a null slot).
#include "pascal/nodes.h"

#include "pascal/library.h"

#include <cmath>

namespace dln::pascal {

std::vector<const Node*> IntrinsicExpr::kids() const {
    return {args.begin(), args.end()};
}

std::string IntrinsicExpr::detail() const {
    return kIntrinsicNames[static_cast<std::size_t>(what)];
}

namespace {
// Strings count bytes and arrays count elements; a nil array counts 0.
std::int64_t length_of(const Value& v, bool is_string) {
    if (is_string) {
        return static_cast<std::int64_t>(str_of(v).size());
    }
    ArrObj* a = arr_of(v);
    return a ? static_cast<std::int64_t>(a->e.size()) : 0;
}
} // namespace

// Intrinsics with an integer result are computed here; the rest go through eval and yield its
// integer.
std::int64_t IntrinsicExpr::eval_int(Frame& f) {
    switch (what) {
    case Intrinsic::Length:
    case Intrinsic::GetArrayLength:
    case Intrinsic::High: {
        Value tmp;
        // When cref gives no pointer, the argument is evaluated into tmp, which keeps the value
        // alive while it is measured.
        const Value* v = args[0]->cref(f);
        if (!v) {
            tmp = args[0]->eval(f);
            v = &tmp;
        }
        bool is_string = args[0]->type->kind == Kind::String;
        std::int64_t n = length_of(*v, is_string);
        // High of an array is its last index, Length - 1, so an empty array gives -1; a string's
        // High equals its Length, so 'abc' gives 3.
        return what == Intrinsic::High && !is_string ? n - 1 : n;
    }
    case Intrinsic::Ord:
        return args[0]->eval_int(f);
    case Intrinsic::Chr:
        // Only the low eight bits survive: 321 gives 65.
        return static_cast<std::uint8_t>(args[0]->eval_int(f));
    case Intrinsic::Succ:
    case Intrinsic::Pred: {
        std::int64_t v = args[0]->eval_int(f) + (what == Intrinsic::Succ ? 1 : -1);
        return wrap_kind(kind, v);
    }
    case Intrinsic::Pos: {
        Value a = args[0]->eval(f), b = args[1]->eval(f);
        std::string_view sub = str_of(a), s = str_of(b);
        if (sub.empty()) {
            return 0;
        }
        std::size_t at = s.find(sub);
        // Positions are 1-based: Pos('lo', 'hello') finds offset 3 and returns 4, and no match
        // gives 0.
        return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
    }
    case Intrinsic::Assigned:
        return args[0]->eval(f).h != nullptr;
    case Intrinsic::Sqr: {
        // Multiplying as unsigned makes overflow wrap instead of being undefined; wrap_kind then
        // fits the product to the node's kind.
        std::uint64_t v = static_cast<std::uint64_t>(args[0]->eval_int(f));
        return wrap_kind(kind, static_cast<std::int64_t>(v * v));
    }
    case Intrinsic::StrGet: {
        Value s = args[0]->eval(f);
        std::int64_t i = args[1]->eval_int(f);
        std::string_view sv = str_of(s);
        // Indexes are 1-based, so 0 or past the end raises ERangeError; the byte comes back as 0
        // to 255.
        if (i < 1 || i > static_cast<std::int64_t>(sv.size())) {
            raise_error(f.m, ErrorType::erCustomError, "Out of string range", pos, "ERangeError");
        }
        return static_cast<unsigned char>(sv[static_cast<std::size_t>(i - 1)]);
    }
    default:
        return eval(f).i;
    }
}

double IntrinsicExpr::eval_real(Frame& f) {
    switch (what) {
    case Intrinsic::Abs:
        return std::fabs(args[0]->eval_real(f));
    case Intrinsic::Sqr: {
        double v = args[0]->eval_real(f);
        return v * v;
    }
    default:
        return static_cast<double>(eval_int(f));
    }
}

Value IntrinsicExpr::eval(Frame& f) {
    switch (what) {
    case Intrinsic::Copy: {
        // The start is clamped at 0, and the count defaults to the whole array and is clipped to
        // what remains. With length 5, Copy(a, 3, 10) takes indexes 3 and 4. A count below 1 or a
        // start past the end gives a nil array.
        if (extra == 1) { // a dynamic array
            Value av = args[0]->eval(f);
            std::int64_t len = av.h ? static_cast<std::int64_t>(arr_of(av)->e.size()) : 0;
            std::int64_t i = args.size() > 1 ? std::max<std::int64_t>(args[1]->eval_int(f), 0) : 0;
            std::int64_t n = args.size() > 2 ? args[2]->eval_int(f) : len;
            if (n <= 0 || i >= len) {
                return Value::adopt(nullptr);
            }
            n = std::min(n, len - i);
            auto* out = new ArrObj;
            Value r = Value::adopt(out);
            const auto& src = arr_of(av)->e;
            out->e.reserve(static_cast<std::size_t>(n));
            for (std::int64_t at = i; at < i + n; ++at) {
                out->e.push_back(unshare_pinned(src[static_cast<std::size_t>(at)]));
            }
            out->recount();
            return r;
        }
        // Strings are 1-based: a start below 1 becomes 1 and the count is clipped, so
        // Copy('hello', 2, 10) gets count min(10, 4) and gives 'ello'.
        Value sv = args[0]->eval(f);
        std::int64_t i = args[1]->eval_int(f);
        std::int64_t n = args[2]->eval_int(f);
        std::string_view s = str_of(sv);
        if (i < 1) {
            i = 1;
        }
        std::int64_t len = static_cast<std::int64_t>(s.size());
        if (n <= 0 || i > len) {
            return make_str({});
        }
        std::int64_t count = std::min(n, len - i + 1);
        // Copying the whole string returns the same value instead of building a new string.
        if (i == 1 && count == len) {
            return sv;
        }
        return make_str(std::string(
            s.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(count))));
    }
    case Intrinsic::Format: {
        // fmt_kinds, with one entry per argument after the format, decides how each argument is
        // evaluated; Integer arguments are narrowed to int.
        Value fmt = args[0]->eval(f);
        std::vector<FormatArg> fa;
        fa.reserve(args.size() - 1);
        for (std::size_t a = 1; a < args.size(); ++a) {
            switch (fmt_kinds[a - 1]) {
            case FormatArg::Kind::Integer:
                fa.emplace_back(static_cast<int>(args[a]->eval_int(f)));
                break;
            case FormatArg::Kind::Int64:
                fa.emplace_back(static_cast<std::int64_t>(args[a]->eval_int(f)));
                break;
            case FormatArg::Kind::Float:
                fa.emplace_back(args[a]->eval_real(f));
                break;
            case FormatArg::Kind::Char:
                fa.push_back(FormatArg::character(static_cast<char>(args[a]->eval_int(f))));
                break;
            case FormatArg::Kind::String: {
                Value s = args[a]->eval(f);
                if (args[a]->type->kind != Kind::Variant) {
                    fa.emplace_back(std::string(str_of(s)));
                } else if (var_tag(s) == VarTag::Integer) {
                    std::int64_t v = var_to_int(s);
                    if (v >= INT32_MIN && v <= INT32_MAX) {
                        fa.emplace_back(static_cast<int>(v));
                    } else {
                        fa.emplace_back(v);
                    }
                } else if (var_tag(s) == VarTag::Real) {
                    fa.emplace_back(var_to_real(s));
                } else {
                    fa.emplace_back(at_pos(f, pos, [&] { return var_to_string(s); }));
                }
                break;
            }
            }
        }
        // The formatted text is checked against the string size limit, and a FormatError becomes
        // EConvertError at this position.
        try {
            std::string out = Format(str_of(fmt), fa);
            check_string_size(f, out.size(), pos);
            return make_str(std::move(out));
        } catch (const FormatError& e) {
            raise_error(f.m, ErrorType::erException, e.what(), pos, "EConvertError");
        }
    }
    case Intrinsic::Inc:
    case Intrinsic::Dec: {
        // The step defaults to 1. The sum is formed unsigned so overflow wraps, then wrap_kind
        // fits it to the variable's kind.
        std::int64_t step = args.size() > 1 ? args[1]->eval_int(f) : 1;
        Value* v = args[0]->ref(f);
        std::uint64_t u = static_cast<std::uint64_t>(v->i);
        u = what == Intrinsic::Inc ? u + static_cast<std::uint64_t>(step)
                                   : u - static_cast<std::uint64_t>(step);
        v->i = wrap_kind(kind, static_cast<std::int64_t>(u));
        return Value();
    }
    case Intrinsic::Include:
    case Intrinsic::Exclude: {
        // extra: the highest ordinal the set's form holds (63: a mask in i, else a SetObj)
        std::int64_t e = args[1]->eval_int(f);
        Value* v = args[0]->ref(f);
        // Elements outside 0 to extra raise. A mask set uses bit e of i, so Include(s, 5) ors in
        // 32. A larger set uses word e >> 6 at bit e & 63, so 70 lands in word 1, bit 6.
        if (e < 0 || e > extra) {
            raise_error(f.m, ErrorType::ErOutOfRange, "Set element out of range", pos);
        }
        std::uint64_t bit = std::uint64_t{1} << (e & 63);
        if (extra > 63) {
            if (what == Intrinsic::Include) {
                unique_set(*v)->w[e >> 6] |= bit;
            } else if (v->h) {
                unique_set(*v)->w[e >> 6] &= ~bit;
            }
            return Value();
        }
        std::uint64_t m = static_cast<std::uint64_t>(v->i);
        v->i = static_cast<std::int64_t>(what == Intrinsic::Include ? (m | bit) : (m & ~bit));
        return Value();
    }
    case Intrinsic::SetLength:
    case Intrinsic::SetArrayLength: {
        std::int64_t n = args[1]->eval_int(f);
        if (n < 0) {
            n = 0;
        }
        Value* v = args[0]->ref(f);
        // For strings, length 0 stores a fresh empty string; otherwise the string is made unique
        // and padded with spaces or cut.
        if (args[0]->type->kind == Kind::String) {
            check_string_size(f, static_cast<std::size_t>(n), pos);
            if (n == 0) {
                *v = make_str({});
            } else {
                unique_str(*v).resize(static_cast<std::size_t>(n), ' ');
                static_cast<StrObj*>(v->h)->recount();
            }
            return Value();
        }
        // Array lengths are limited to the machine's max_array, or 16 << 20 elements with no
        // machine, and memory for n values is checked before anything is built.
        std::size_t limit = f.m ? f.m->limits.max_array : (16u << 20);
        if (static_cast<std::uint64_t>(n) > limit) {
            raise_error(f.m, ErrorType::erOutOfMemory, "Out of memory: array too long", pos);
        }
        check_memory(f.m, static_cast<std::size_t>(n) * sizeof(Value), pos);
        const Type* elem = args[0]->type->elem;
        auto* a = new ArrObj;
        Value fresh = Value::adopt(a);
        ArrObj* old = arr_of(*v);
        // A new array is always built. The first min(old size, n) elements are moved when this is
        // the old array's only holder and copied otherwise, and the rest get the element type's
        // default.
        std::size_t keep = old ? std::min(old->e.size(), static_cast<std::size_t>(n)) : 0;
        a->e.reserve(static_cast<std::size_t>(n));
        if (old && old->rc == 1) {
            for (std::size_t i = 0; i < keep; ++i) {
                a->e.push_back(std::move(old->e[i]));
            }
        } else {
            for (std::size_t i = 0; i < keep; ++i) {
                a->e.push_back(old->e[i]);
            }
        }
        for (std::size_t i = keep; i < static_cast<std::size_t>(n); ++i) {
            a->e.push_back(make_default(elem));
        }
        a->recount();
        // A length of 0 stores a nil array instead of an empty one.
        if (n == 0) {
            fresh = Value::adopt(nullptr);
        }
        *v = std::move(fresh);
        return Value();
    }
    case Intrinsic::Delete: {
        // Positions are 1-based: a start outside the string or a count below 1 does nothing, and
        // the count is clipped, so Delete('hello', 4, 10) removes two characters and leaves 'hel'.
        std::int64_t i = args[1]->eval_int(f);
        std::int64_t n = args[2]->eval_int(f);
        Value* v = args[0]->ref(f);
        std::int64_t len = static_cast<std::int64_t>(str_of(*v).size());
        if (i < 1 || i > len || n <= 0) {
            return Value();
        }
        std::int64_t count = std::min(n, len - i + 1);
        unique_str(*v).erase(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(count));
        return Value();
    }
    case Intrinsic::Insert: {
        // Insert(sub, s, i): an empty sub does nothing and i is clamped to 1..length+1, so with
        // length 5 an index of 9 appends at 6.
        Value sub = args[0]->eval(f);
        std::int64_t i = args[2]->eval_int(f);
        Value* v = args[1]->ref(f);
        std::string_view s = str_of(sub);
        if (s.empty()) {
            return Value();
        }
        std::int64_t len = static_cast<std::int64_t>(str_of(*v).size());
        check_string_size(f, static_cast<std::size_t>(len) + s.size(), pos);
        if (i < 1) {
            i = 1;
        }
        if (i > len + 1) {
            i = len + 1;
        }
        std::string copy(s); // sub may be the string itself
        unique_str(*v).insert(static_cast<std::size_t>(i - 1), copy);
        static_cast<StrObj*>(v->h)->recount();
        return Value();
    }
    case Intrinsic::StrSet: {
        // s[i] := c evaluates the character, then the index, then the variable's address; an index
        // outside 1..length raises ERangeError.
        char c = static_cast<char>(args[0]->eval_int(f));
        std::int64_t i = args[1]->eval_int(f);
        Value* v = args[2]->ref(f);
        if (i < 1 || i > static_cast<std::int64_t>(str_of(*v).size())) {
            raise_error(f.m, ErrorType::erCustomError, "Out of string range", pos, "ERangeError");
        }
        unique_str(*v)[static_cast<std::size_t>(i - 1)] = c;
        return Value();
    }
    case Intrinsic::Abs:
    case Intrinsic::Sqr:
        if (type->kind == Kind::Real) {
            return Value::real(eval_real(f));
        }
        return Value::integer(eval_int(f));
    default:
        return Value::integer(eval_int(f));
    }
}

// Procedure-form intrinsics run through the expression node and drop its result.
Flow IntrinsicStmt::exec(Frame& f) {
    call->eval(f);
    return Flow::Normal;
}

} // namespace dln::pascal
