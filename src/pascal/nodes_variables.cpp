// Constants and variables: what is too large to sit inline in the header
// (error texts of indexes out of range, the printed form of constants).

#include "pascal/nodes_variables.h"
// Every family in view: the optimiser guesses the targets of virtual calls
// from the overrides it sees (with Expr::ref alone it warns of a null slot).
#include "pascal/nodes.h"

#include "pascal/library.h"

namespace dln::pascal {

std::string ConstExpr::detail() const {
    if (!type) {
        return {};
    }
    if (type->kind == Kind::Real) {
        return std::to_string(value.d);
    }
    if (type->kind == Kind::String) {
        return "'" + std::string(str_of(value)) + "'";
    }
    if (is_big_set(type)) {
        std::string elems;
        for (std::int64_t e = 0; e <= SetObj::kMaxOrdinal; ++e) {
            if (set_has(value, e)) {
                elems += (elems.empty() ? "" : ",") + std::to_string(e);
            }
        }
        return "[" + elems + "]";
    }
    return std::to_string(value.i);
}

void ArrayIndex::out_of_range(Frame& f, std::int64_t k, std::int64_t n) {
    std::string text =
        dynamic ? "Array index out of bounds (" : "Static array index out of bounds (";
    raise_error(f.m, ErrorType::erCustomError,
                text + std::to_string(k) + "). Length is " + std::to_string(n) + ".", pos,
                "ERangeError");
}

std::int64_t StrIndex::eval_int(Frame& f) {
    std::int64_t i = idx->eval_int(f);
    Value tmp;
    const Value* b = base->cref(f);
    if (!b) {
        tmp = base->eval(f);
        b = &tmp;
    }
    std::string_view s = str_of(*b);
    if (i < 1 || i > static_cast<std::int64_t>(s.size())) {
        raise_error(f.m, ErrorType::erCustomError, "Out of string range", pos, "ERangeError");
    }
    return static_cast<unsigned char>(s[static_cast<std::size_t>(i - 1)]);
}

} // namespace dln::pascal
