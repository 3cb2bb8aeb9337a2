/*
 * Implements variant values as a tag plus a payload Value held in a VarObj, with the null handle
 * standing for Unassigned (Empty). Every conversion and operator reads the tag through var_tag.
 * Numeric work goes through number_of, which turns Empty, Integer, Boolean, Real and numeric
 * strings into a Num, so mixed operands share one code path. Failures raise ScriptError with
 * ErTypeMismatch or ErDivideByZero, naming the variant types, while Null passes through
 * arithmetic, negation and not. register_variant_library exposes the VarType constants and a few
 * helper functions to scripts.
 */
#include "pascal/variants.h"

#include "pascal/library.h"
#include "pascal/nodes.h"

#include <cmath>

namespace dln::pascal {

namespace {

// Only valid when v holds a non-null handle to a VarObj; each caller reaches it only after var_tag
// has shown a tag other than Empty.
const VarObj* obj_of(const Value& v) {
    return static_cast<const VarObj*>(v.h);
}

// Gives the type name used in error messages. An Integer payload outside the 32-bit range reports
// as Int64, so 3000000000 gives "Int64", the same split var_type_code makes between 3 and 20.
const char* tag_name(const Value& v) {
    switch (var_tag(v)) {
    case VarTag::Empty:
        return "Empty";
    case VarTag::Null:
        return "Null";
    case VarTag::Integer: {
        std::int64_t i = obj_of(v)->v.i;
        return i >= INT32_MIN && i <= INT32_MAX ? "Integer" : "Int64";
    }
    case VarTag::Real:
        return "Double";
    case VarTag::Boolean:
        return "Boolean";
    case VarTag::String:
        return "String";
    }
    return "?";
}

[[noreturn]] void cannot_convert(const Value& v, const char* to) {
    throw ScriptError(ErrorType::ErTypeMismatch,
                      std::string("Could not convert variant of type (") + tag_name(v) +
                          ") into type (" + to + ")");
}

[[noreturn]] void invalid_operation(const Value& a, const Value& b, Op op) {
    throw ScriptError(ErrorType::ErTypeMismatch, std::string("Invalid variant operation: ") +
                                                     tag_name(a) + " " + op_name(op) + " " +
                                                     tag_name(b));
}

// A number read from a variant: an integer where it is one, else a real.
struct Num {
    // When real is set the number is in d and i stays 0; otherwise it is in i.
    bool real = false;
    std::int64_t i = 0;
    double d = 0;
    // Widens an integer to double so that an integer and a real operand can be combined as reals.
    double as_real() const { return real ? d : static_cast<double>(i); }
};

// Returns nullopt for Null and for a string that parses as neither integer nor float. Empty counts
// as integer 0 and a true Boolean as -1, so True + 1 gives 0. A string tries parse_int first, so
// "12" stays an integer and "1.5" becomes a real.
std::optional<Num> number_of(const Value& v) {
    switch (var_tag(v)) {
    case VarTag::Empty:
        return Num{};
    case VarTag::Integer:
        return Num{false, obj_of(v)->v.i, 0};
    case VarTag::Boolean:
        return Num{false, obj_of(v)->v.i ? -1 : 0, 0};
    case VarTag::Real:
        return Num{true, 0, obj_of(v)->v.d};
    case VarTag::String: {
        std::string_view s = str_of(obj_of(v)->v);
        if (auto i = parse_int(s, true)) {
            return Num{false, *i, 0};
        }
        if (auto d = parse_float(s)) {
            return Num{true, 0, *d};
        }
        return std::nullopt;
    }
    case VarTag::Null:
        break;
    }
    return std::nullopt;
}

std::int64_t round_to_int(double d, const Value& v) {
    double r = std::nearbyint(d); // halves to even, as Round does
    // The negated test also rejects NaN. The upper bound is exclusive because 2^63 does not fit an
    // int64, while -2^63 does.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0)) {
        cannot_convert(v, "Int64");
    }
    return static_cast<std::int64_t>(r);
}

// Works in unsigned arithmetic so that overflow wraps modulo 2^64; any op other than Add and Sub
// multiplies.
std::int64_t wrap_add(std::int64_t a, std::int64_t b, Op op) {
    auto ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
    switch (op) {
    case Op::Add:
        return static_cast<std::int64_t>(ua + ub);
    case Op::Sub:
        return static_cast<std::int64_t>(ua - ub);
    default:
        return static_cast<std::int64_t>(ua * ub);
    }
}

} // namespace

// Empty is the null handle, so its payload is dropped; every other tag gets a new VarObj.
Value make_variant(VarTag tag, Value payload) {
    if (tag == VarTag::Empty) {
        return Value::adopt(nullptr);
    }
    return Value::adopt(new VarObj(tag, std::move(payload)));
}

Value variant_null() {
    return make_variant(VarTag::Null, Value());
}

// A null handle reads as Empty, so a default-constructed Value is Unassigned.
VarTag var_tag(const Value& v) {
    return v.h ? obj_of(v)->tag : VarTag::Empty;
}

int var_type_code(const Value& v) {
    switch (var_tag(v)) {
    case VarTag::Empty:
        return 0;
    case VarTag::Null:
        return 1;
    case VarTag::Integer: {
        std::int64_t i = obj_of(v)->v.i;
        return i >= INT32_MIN && i <= INT32_MAX ? 3 : 20;
    }
    case VarTag::Real:
        return 5;
    case VarTag::Boolean:
        return 11;
    case VarTag::String:
        return 256;
    }
    return 0;
}

std::int64_t var_to_int(const Value& v) {
    auto n = number_of(v);
    if (!n) {
        cannot_convert(v, "Integer");
    }
    // A real is rounded half to even, so 2.5 gives 2 and 3.5 gives 4; a real outside the int64
    // range raises a conversion error naming Int64.
    return n->real ? round_to_int(n->d, v) : n->i;
}

double var_to_real(const Value& v) {
    auto n = number_of(v);
    if (!n) {
        cannot_convert(v, "Double");
    }
    return n->as_real();
}

bool var_to_bool(const Value& v) {
    // "true" and "false" in any letter case are matched before numeric parsing. Any other string
    // must parse as a number, and nonzero means True.
    if (var_tag(v) == VarTag::String) {
        std::string s = lower(str_of(obj_of(v)->v));
        if (s == "true") {
            return true;
        }
        if (s == "false") {
            return false;
        }
    }
    auto n = number_of(v);
    if (!n) {
        cannot_convert(v, "Boolean");
    }
    return n->real ? n->d != 0 : n->i != 0;
}

std::string var_to_string(const Value& v) {
    switch (var_tag(v)) {
    case VarTag::Empty:
        return {};
    case VarTag::Null:
        // cannot_convert never returns, so control does not fall into the Integer case.
        cannot_convert(v, "String");
    case VarTag::Integer:
        return std::to_string(obj_of(v)->v.i);
    case VarTag::Real:
        return float_to_str(obj_of(v)->v.d);
    case VarTag::Boolean:
        return obj_of(v)->v.i ? "True" : "False";
    case VarTag::String:
        return std::string(str_of(obj_of(v)->v));
    }
    return {};
}

std::string var_to_str_lenient(const Value& v) {
    return var_tag(v) == VarTag::Null ? std::string() : var_to_string(v);
}

// Rules apply in order. Any Null operand gives Null. Add concatenates when both sides are String
// or Empty and at least one is a String, so 'a' + Empty gives 'a' but Empty + Empty gives integer
// 0. And, Or and Xor on two Booleans stay Boolean. Everything else goes through number_of, and
// invalid_operation is raised when either side is not numeric.
Value var_arith(Op op, const Value& a, const Value& b, bool slash) {
    VarTag ta = var_tag(a), tb = var_tag(b);
    if (ta == VarTag::Null || tb == VarTag::Null) {
        return variant_null();
    }
    bool str_a = ta == VarTag::String || ta == VarTag::Empty;
    bool str_b = tb == VarTag::String || tb == VarTag::Empty;
    if (op == Op::Add && str_a && str_b && (ta == VarTag::String || tb == VarTag::String)) {
        return make_variant(VarTag::String, make_str(var_to_string(a) + var_to_string(b)));
    }
    if ((op == Op::And || op == Op::Or || op == Op::Xor) && ta == VarTag::Boolean &&
        tb == VarTag::Boolean) {
        bool x = obj_of(a)->v.i != 0, y = obj_of(b)->v.i != 0;
        bool r = op == Op::And ? x && y : op == Op::Or ? x || y : x != y;
        return make_variant(VarTag::Boolean, Value::integer(r ? 1 : 0));
    }
    auto x = number_of(a), y = number_of(b);
    if (!x || !y) {
        invalid_operation(a, b, op);
    }
    // One real operand makes Add, Sub and Mul real. With integers only they wrap, so INT64_MAX + 1
    // gives INT64_MIN.
    bool real = x->real || y->real;
    switch (op) {
    case Op::Add:
    case Op::Sub:
    case Op::Mul:
        if (real) {
            double l = x->as_real(), r = y->as_real();
            double d = op == Op::Add ? l + r : op == Op::Sub ? l - r : l * r;
            return make_variant(VarTag::Real, Value::real(d));
        }
        return make_variant(VarTag::Integer, Value::integer(wrap_add(x->i, y->i, op)));
    case Op::Div:
        // Real division happens only with slash and a real operand. Two integers with slash fall
        // into the integer path, so 7 / 2 gives 3. Div without slash rounds reals first, so 7.5
        // div 2 becomes 8 div 2 = 4.
        if (real && slash) {
            return make_variant(VarTag::Real, Value::real(x->as_real() / y->as_real()));
        }
        [[fallthrough]];
    default: {
        // div, mod, and integer "/" (integer division, as for typed integers),
        // and the bitwise operators work on integers.
        std::int64_t l = x->real ? round_to_int(x->d, a) : x->i;
        std::int64_t r = y->real ? round_to_int(y->d, b) : y->i;
        std::int64_t out = 0;
        switch (op) {
        case Op::Div:
        case Op::Mod:
            if (r == 0) {
                throw ScriptError(ErrorType::ErDivideByZero, "Division by zero");
            }
            // INT64_MIN / -1 does not fit an int64, so the quotient is given as INT64_MIN and the
            // remainder as 0 rather than performing the division.
            if (l == INT64_MIN && r == -1) {
                out = op == Op::Div ? l : 0;
            } else {
                out = op == Op::Div ? l / r : l % r;
            }
            break;
        case Op::And:
            out = l & r;
            break;
        case Op::Or:
            out = l | r;
            break;
        case Op::Xor:
            out = l ^ r;
            break;
        case Op::Shl:
            // The shift count is masked to 0..63, so shl 64 shifts by 0. Shr shifts the unsigned
            // bits, filling with zeros even for negative values.
            out = static_cast<std::int64_t>(static_cast<std::uint64_t>(l) << (r & 63));
            break;
        case Op::Shr:
            out = static_cast<std::int64_t>(static_cast<std::uint64_t>(l) >> (r & 63));
            break;
        default:
            // Any op not listed here, for instance a comparison, is rejected as an invalid
            // operation.
            invalid_operation(a, b, op);
        }
        return make_variant(VarTag::Integer, Value::integer(out));
    }
    }
}

// Reduces the operands to a sign c of -1, 0 or 1 and lets compare_holds apply op. Two strings
// compare bytewise, so '10' < '9'. If both sides are numbers, including numeric strings, the
// comparison is numeric, so '10' > 9. Otherwise both sides are compared as text, so 'abc' against
// 5 compares 'abc' with '5'.
bool var_compare(Op op, const Value& a, const Value& b) {
    VarTag ta = var_tag(a), tb = var_tag(b);
    int c;
    if (ta == VarTag::Null || tb == VarTag::Null) {
        // Null equals only Null and orders before everything else.
        c = ta == tb ? 0 : ta == VarTag::Null ? -1 : 1;
    } else if (ta == VarTag::String && tb == VarTag::String) {
        int r = str_of(obj_of(a)->v).compare(str_of(obj_of(b)->v));
        c = r < 0 ? -1 : r > 0 ? 1 : 0;
    } else {
        auto x = number_of(a), y = number_of(b);
        if (x && y) {
            if (x->real || y->real) {
                double l = x->as_real(), r = y->as_real();
                c = l < r ? -1 : l > r ? 1 : 0;
            } else {
                c = x->i < y->i ? -1 : x->i > y->i ? 1 : 0;
            }
        } else { // a string that is no number against a number: compare the texts
            int r = var_to_string(a).compare(var_to_string(b));
            c = r < 0 ? -1 : r > 0 ? 1 : 0;
        }
    }
    return compare_holds(op, c);
}

// Null stays Null. Integer negation goes through unsigned arithmetic, so INT64_MIN negates to
// itself. A string that is not numeric raises a conversion error naming Double.
Value var_negate(const Value& v) {
    if (var_tag(v) == VarTag::Null) {
        return variant_null();
    }
    auto n = number_of(v);
    if (!n) {
        cannot_convert(v, "Double");
    }
    if (n->real) {
        return make_variant(VarTag::Real, Value::real(-n->d));
    }
    return make_variant(VarTag::Integer, Value::integer(static_cast<std::int64_t>(
                                             0 - static_cast<std::uint64_t>(n->i))));
}

// A Boolean flips logically. Any other non-Null value is converted by var_to_int and bitwise
// complemented, so not 5 gives -6 and a real is rounded first.
Value var_not(const Value& v) {
    switch (var_tag(v)) {
    case VarTag::Null:
        return variant_null();
    case VarTag::Boolean:
        return make_variant(VarTag::Boolean, Value::integer(obj_of(v)->v.i ? 0 : 1));
    default:
        return make_variant(VarTag::Integer, Value::integer(~var_to_int(v)));
    }
}

// Registers the type-code constants and the script functions. Unassigned returns a default Value,
// which var_tag reads as Empty; var_type_code never yields varSmallint's 2.
void register_variant_library(Engine& e) {
    static const std::pair<const char*, int> codes[] = {
        {"varEmpty", 0},  {"varNull", 1},     {"varSmallint", 2}, {"varInteger", 3},
        {"varDouble", 5}, {"varBoolean", 11}, {"varInt64", 20},   {"varString", 256},
    };
    for (const auto& [name, code] : codes) {
        e.add_constant(name, code, "Integer");
    }
    e.add_function("function Null: Variant;", [](Call& c) { c.result() = variant_null(); });
    e.add_function("function Unassigned: Variant;", [](Call& c) { c.result() = Value(); });
    e.add_function("function VarIsNull(const V: Variant): Boolean;",
                   [](Call& c) { c.result_boolean(var_tag(c.arg(0)) == VarTag::Null); });
    e.add_function("function VarIsEmpty(const V: Variant): Boolean;",
                   [](Call& c) { c.result_boolean(var_tag(c.arg(0)) == VarTag::Empty); });
    e.add_function("function VarType(const V: Variant): Integer;",
                   [](Call& c) { c.result_integer(var_type_code(c.arg(0))); });
    e.add_function("function VarToStr(const V: Variant): string;",
                   [](Call& c) { c.result_string(var_to_str_lenient(c.arg(0))); });
}

} // namespace dln::pascal
