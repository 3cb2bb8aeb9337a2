// Operators: the integer operators specialised per operator and result type,
// and those that can fail or build strings.

#include "pascal/nodes_operators.h"
// Every family in view: the optimiser guesses the targets of virtual calls
// from the overrides it sees (with Expr::ref alone it warns of a null slot).
#include "pascal/nodes.h"

#include "pascal/library.h"

namespace dln::pascal {

// Gives each Op its source spelling for detail(); "?" is returned only for a value outside the
// enum.
const char* op_name(Op op) {
    switch (op) {
    case Op::Add:
        return "+";
    case Op::Sub:
        return "-";
    case Op::Mul:
        return "*";
    case Op::Div:
        return "div";
    case Op::Mod:
        return "mod";
    case Op::And:
        return "and";
    case Op::Or:
        return "or";
    case Op::Xor:
        return "xor";
    case Op::Shl:
        return "shl";
    case Op::Shr:
        return "shr";
    case Op::AndNot:
        return "andnot";
    case Op::Eq:
        return "=";
    case Op::Ne:
        return "<>";
    case Op::Lt:
        return "<";
    case Op::Le:
        return "<=";
    case Op::Gt:
        return ">";
    case Op::Ge:
        return ">=";
    case Op::SubsetLe:
        return "subset<=";
    case Op::SubsetGe:
        return "subset>=";
    }
    return "?";
}

std::string Unary::detail() const {
    switch (operation) {
    case NegInt:
        return "-int";
    case NegReal:
        return "-real";
    case NotBits:
        return "not";
    case ToSingle:
        return "single";
    // NotBool is the only enumerator not listed, so it takes the default.
    default:
        return "not bool";
    }
}

void IntBinary::divide_by_zero(Frame& f) {
    raise_error(f.m, ErrorType::ErDivideByZero, "Division by zero", pos);
}

namespace {
// Picks the instantiation for the result kind. Any kind other than Integer or Cardinal becomes
// Int64, and the stored kind is rewritten to Int64 to match.
template <Op O> std::unique_ptr<IntBinary> int_binary_for(Kind k, Expr* l, Expr* r) {
    switch (k) {
    case Kind::Integer:
        return std::make_unique<IntBinaryT<O, Kind::Integer>>(O, k, l, r);
    case Kind::Cardinal:
        return std::make_unique<IntBinaryT<O, Kind::Cardinal>>(O, k, l, r);
    default:
        return std::make_unique<IntBinaryT<O, Kind::Int64>>(O, Kind::Int64, l, r);
    }
}
} // namespace

// Passes the run-time op as a template argument. Comparison and subset ops fall back to the
// generic IntBinary, whose switch yields 0 for them.
std::unique_ptr<IntBinary> make_int_binary(Op op, Kind k, Expr* l, Expr* r) {
    switch (op) {
    case Op::Add:
        return int_binary_for<Op::Add>(k, l, r);
    case Op::Sub:
        return int_binary_for<Op::Sub>(k, l, r);
    case Op::Mul:
        return int_binary_for<Op::Mul>(k, l, r);
    case Op::Div:
        return int_binary_for<Op::Div>(k, l, r);
    case Op::Mod:
        return int_binary_for<Op::Mod>(k, l, r);
    case Op::And:
        return int_binary_for<Op::And>(k, l, r);
    case Op::Or:
        return int_binary_for<Op::Or>(k, l, r);
    case Op::Xor:
        return int_binary_for<Op::Xor>(k, l, r);
    case Op::AndNot:
        return int_binary_for<Op::AndNot>(k, l, r);
    case Op::Shl:
        return int_binary_for<Op::Shl>(k, l, r);
    case Op::Shr:
        return int_binary_for<Op::Shr>(k, l, r);
    default:
        return std::make_unique<IntBinary>(op, k, l, r);
    }
}

// Arithmetic runs on uint64 copies so overflow wraps modulo 2^64; wrap_kind then narrows the
// result to the node's kind.
std::int64_t IntBinary::eval_int(Frame& f) {
    std::int64_t a = lhs->eval_int(f);
    std::int64_t b = rhs->eval_int(f);
    std::uint64_t ua = static_cast<std::uint64_t>(a), ub = static_cast<std::uint64_t>(b);
    std::int64_t v;
    switch (op) {
    case Op::Add:
        v = static_cast<std::int64_t>(ua + ub);
        break;
    case Op::Sub:
        v = static_cast<std::int64_t>(ua - ub);
        break;
    case Op::Mul:
        v = static_cast<std::int64_t>(ua * ub);
        break;
    case Op::Div:
    case Op::Mod:
        // Zero is checked before dividing, so a zero divisor raises instead of reaching a / b.
        if (b == 0) {
            raise_error(f.m, ErrorType::ErDivideByZero, "Division by zero", pos);
        }
        if (b == -1) {
            v = op == Op::Div ? static_cast<std::int64_t>(0 - ua) : 0;
        } else {
            // C++ truncates toward zero and % takes the sign of the dividend: -7 div 2 is -3 and
            // -7 mod 2 is -1.
            v = op == Op::Div ? a / b : a % b;
        }
        break;
    case Op::And:
        v = a & b;
        break;
    case Op::Or:
        v = a | b;
        break;
    case Op::Xor:
        v = a ^ b;
        break;
    case Op::AndNot:
        v = a & ~b;
        break;
    case Op::Shl:
        // The shift count is masked to the operand width. Kinds other than Int64 are cut to 32
        // bits and shifted by b & 31, so 1 shl 33 on Integer gives 2.
        v = kind == Kind::Int64
                ? static_cast<std::int64_t>(ua << (b & 63))
                : static_cast<std::int64_t>(static_cast<std::uint32_t>(ua) << (b & 31));
        break;
    case Op::Shr:
        v = kind == Kind::Int64
                ? static_cast<std::int64_t>(ua >> (b & 63))
                : static_cast<std::int64_t>(static_cast<std::uint32_t>(ua) >> (b & 31));
        break;
    // Comparison ops do not belong here and give 0.
    default:
        v = 0;
        break;
    }
    return wrap_kind(kind, v);
}

double RealBinary::eval_real(Frame& f) {
    double a = lhs->eval_real(f), b = rhs->eval_real(f);
    switch (op) {
    case Op::Add:
        return a + b;
    case Op::Sub:
        return a - b;
    case Op::Mul:
        return a * b;
    // Any op other than Add, Sub and Mul is treated as division. An exact zero divisor (including
    // -0.0) raises instead of producing an infinity or a NaN.
    default:
        if (b == 0) {
            raise_error(f.m, ErrorType::ErDivideByZero, "Division by zero", pos);
        }
        return a / b;
    }
}

Value StrConcat::eval(Frame& f) {
    Value a = lhs->eval(f);
    Value b = rhs->eval(f);
    std::string_view sb = str_of(b);
    // An empty right side returns the left value unchanged, and a left value with no handle
    // returns the right one, so neither case copies.
    if (sb.empty()) {
        return a;
    }
    if (!a.h) {
        return b;
    }
    std::string_view sa = str_of(a);
    // The combined length is checked before anything is changed.
    check_string_size(f, sa.size() + sb.size(), pos);
    // With a reference count of 1, only this Value holds the string, so growing it in place is not
    // seen by anyone else; recount follows the change, as it does in AppendStr.
    if (a.h->rc == 1) { // a temporary: extend it
        auto* grown = static_cast<StrObj*>(a.h);
        grown->s.append(sb);
        grown->recount();
        return a;
    }
    // The string is shared, so a new one is built with room for both parts.
    std::string s;
    s.reserve(sa.size() + sb.size());
    s.append(sa);
    s.append(sb);
    return make_str(std::move(s));
}

} // namespace dln::pascal
