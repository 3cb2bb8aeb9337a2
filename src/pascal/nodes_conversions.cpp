// Conversions: class tests and casts.

#include "pascal/nodes_conversions.h"
// Every family in view: the optimiser guesses the targets of virtual calls
// from the overrides it sees (with Expr::ref alone it warns of a null slot).
#include "pascal/nodes.h"

#include "pascal/library.h"

namespace dln::pascal {

std::string ClassTest::detail() const {
    return (cast ? "as " : "is ") + cls->name;
}

std::int64_t ClassTest::eval_int(Frame& f) {
    if (cast) {
        return eval(f).i;
    }
    Value v = operand->eval(f);
    auto* inst = static_cast<ObjInst*>(v.h);
    return inst && inst->cls->derives_from(cls) ? 1 : 0;
}

Value ClassTest::eval(Frame& f) {
    Value v = operand->eval(f);
    if (!cast) {
        auto* inst = static_cast<ObjInst*>(v.h);
        return Value::integer(inst && inst->cls->derives_from(cls) ? 1 : 0);
    }
    auto* inst = static_cast<ObjInst*>(v.h);
    if (inst && !inst->cls->derives_from(cls)) {
        raise_error(f.m, ErrorType::erException, "Invalid class typecast", pos, "EInvalidCast");
    }
    return v;
}

} // namespace dln::pascal
