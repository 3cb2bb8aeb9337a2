#pragma once
// Variant values: a tag and a payload, held in an immutable heap object so a
// copy is a shared reference. The null handle is Unassigned. The conversions
// and operators here are what compiled nodes and the library call at run
// time; each raises a script error when the contents do not fit.

#include "pascal/value.h"

#include <cstdint>
#include <string>

namespace dln::pascal {

enum class Op : std::uint8_t;

enum class VarTag : std::uint8_t { Empty, Null, Integer, Real, Boolean, String };

struct VarObj : HeapObj {
    VarTag tag;
    Value v; // Integer and Boolean: i; Real: d; String: a string value
    VarObj(VarTag t, Value x) : tag(t), v(std::move(x)) {}
};

Value make_variant(VarTag tag, Value payload);
Value variant_null();
VarTag var_tag(const Value& v);
// The VarType code: varEmpty 0, varNull 1, varInteger 3, varDouble 5,
// varBoolean 11, varInt64 20, varString 256.
int var_type_code(const Value& v);

std::int64_t var_to_int(const Value& v);
double var_to_real(const Value& v);
bool var_to_bool(const Value& v);
std::string var_to_string(const Value& v);
// VarToStr: like var_to_string, but Null gives ''.
std::string var_to_str_lenient(const Value& v);

// Arithmetic and logic (Add .. Shr); Null in, Null out. slash: the "/"
// operator, real division when an operand holds a real (Div: integer division).
Value var_arith(Op op, const Value& a, const Value& b, bool slash = false);
// Comparisons (Eq .. Ge).
bool var_compare(Op op, const Value& a, const Value& b);
Value var_negate(const Value& v);
Value var_not(const Value& v);

} // namespace dln::pascal
