// Run-time behaviour of the compiled nodes that is too large to sit inline in
// nodes.h: operators that can fail, strings, exceptions and the intrinsics.

#include "pascal/nodes.h"

#include "pascal/library.h"

#include <cmath>

namespace dln::pascal {

void check_string_size(Frame& f, std::size_t n, const SourcePos& pos) {
    std::size_t limit = f.m ? f.m->limits.max_string : (64u << 20);
    if (n > limit) {
        raise_error(f.m, ErrorType::erOutOfMemory, "Out of memory: string too long", pos);
    }
    check_memory(f.m, n, pos);
}

// Printable spelling of each operator; any value outside the listed cases gives "?".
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

// Text of a constant, chosen by its type. Reals use to_string, strings are quoted, and big sets
// list their members by scanning every ordinal from 0 to kMaxOrdinal. Example: a set holding 3 and
// 70 gives "[3,70]". All other kinds print the integer field, and an untyped constant gives an
// empty string.
std::string ConstExpr::detail() const {
    if (!type) {
        return {};
    }
    if (type->kind == Kind::Real) {
        return std::to_string(v.d);
    }
    if (type->kind == Kind::String) {
        return "'" + std::string(str_of(v)) + "'";
    }
    if (is_big_set(type)) {
        std::string elems;
        for (std::int64_t e = 0; e <= SetObj::kMaxOrdinal; ++e) {
            if (set_has(v, e)) {
                elems += (elems.empty() ? "" : ",") + std::to_string(e);
            }
        }
        return "[" + elems + "]";
    }
    return std::to_string(v.i);
}

// The default case names the one remaining unary kind, boolean not.
std::string Unary::detail() const {
    switch (u) {
    case NegInt:
        return "-int";
    case NegReal:
        return "-real";
    case NotBits:
        return "not";
    case ToSingle:
        return "single";
    default:
        return "not bool";
    }
}

std::string FlowStmt::detail() const {
    return flow == Flow::Break ? "break" : flow == Flow::Continue ? "continue" : "exit";
}

std::string ClassTest::detail() const {
    return (cast ? "as " : "is ") + cls->name;
}

// For `is`, the result is 1 only when the value is a non-nil instance whose class derives from
// cls; nil gives 0. For `as`, the work is delegated to eval so the cast check still runs.
std::int64_t ClassTest::eval_int(Frame& f) {
    if (cast) {
        return eval(f).i;
    }
    Value v = e->eval(f);
    auto* inst = static_cast<ObjInst*>(v.h);
    return inst && inst->cls->derives_from(cls) ? 1 : 0;
}

Value ClassTest::eval(Frame& f) {
    Value v = e->eval(f);
    if (!cast) {
        auto* inst = static_cast<ObjInst*>(v.h);
        return Value::integer(inst && inst->cls->derives_from(cls) ? 1 : 0);
    }
    auto* inst = static_cast<ObjInst*>(v.h);
    // A nil value passes an `as` cast unchanged. Only a non-nil instance of an unrelated class
    // raises EInvalidCast.
    if (inst && !inst->cls->derives_from(cls)) {
        raise_error(f.m, ErrorType::erException, "Invalid class typecast", pos, "EInvalidCast");
    }
    return v;
}

// Builds an ERangeError naming the bad index and the length. Example: index 5 into a dynamic array
// of 3 gives "Array index out of bounds (5). Length is 3."
void ArrayIndex::out_of_range(Frame& f, std::int64_t k, std::int64_t n) {
    std::string text =
        dynamic ? "Array index out of bounds (" : "Static array index out of bounds (";
    raise_error(f.m, ErrorType::erCustomError,
                text + std::to_string(k) + "). Length is " + std::to_string(n) + ".", pos,
                "ERangeError");
}

// Indexes are 1-based, and the result is the byte as 0..255. The index is evaluated before the
// base. cref reads a variable's string without copying it, and tmp holds the value only when the
// base is not a variable.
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

void IntBinary::divide_by_zero(Frame& f) {
    raise_error(f.m, ErrorType::ErDivideByZero, "Division by zero", pos);
}

namespace {
// Picks the IntBinaryT specialisation for the result kind. Any kind other than Integer or Cardinal
// is computed as Int64, and the node records Int64 as its kind.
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

// Arithmetic, bitwise and shift operators get a template node with the operator fixed in its type.
// Every other operator gets the generic IntBinary, whose eval_int switches on op each time it
// runs.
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

// Add, Sub and Mul are done in uint64, so overflow wraps instead of being undefined, and wrap_kind
// then cuts the result to the kind's width. Example, Integer: 2147483647 + 1 gives 2147483648 in
// uint64, which wrap_kind turns into -2147483648.
std::int64_t IntBinary::eval_int(Frame& f) {
    std::int64_t a = l->eval_int(f);
    std::int64_t b = r->eval_int(f);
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
        if (b == 0) {
            raise_error(f.m, ErrorType::ErDivideByZero, "Division by zero", pos);
        }
        // A divisor of -1 is handled apart because INT64_MIN / -1 overflows signed division.
        // Negating through unsigned 0 - ua wraps instead, and any value mod -1 is 0.
        if (b == -1) {
            v = op == Op::Div ? static_cast<std::int64_t>(0 - ua) : 0;
        } else {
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
        // The shift count is masked to the width, 63 for Int64 and 31 otherwise. A 32-bit kind
        // also truncates the left operand to uint32 first, so for Integer, 1 shl 33 is 1 shl 1,
        // which is 2.
        v = k == Kind::Int64
                ? static_cast<std::int64_t>(ua << (b & 63))
                : static_cast<std::int64_t>(static_cast<std::uint32_t>(ua) << (b & 31));
        break;
    case Op::Shr:
        v = k == Kind::Int64
                ? static_cast<std::int64_t>(ua >> (b & 63))
                : static_cast<std::int64_t>(static_cast<std::uint32_t>(ua) >> (b & 31));
        break;
    default:
        v = 0;
        break;
    }
    return wrap_kind(k, v);
}

// The default case is division. A zero divisor, including -0.0, raises ErDivideByZero instead of
// producing an infinity or NaN.
double RealBinary::eval_real(Frame& f) {
    double a = l->eval_real(f), b = r->eval_real(f);
    switch (op) {
    case Op::Add:
        return a + b;
    case Op::Sub:
        return a - b;
    case Op::Mul:
        return a * b;
    default:
        if (b == 0) {
            raise_error(f.m, ErrorType::ErDivideByZero, "Division by zero", pos);
        }
        return a / b;
    }
}

// Shortcuts avoid any new allocation: an empty right side returns the left value itself, and a
// null left handle returns the right value. A left string held only by this temporary (rc == 1) is
// appended in place. Otherwise a new string is built with a single reservation.
Value StrConcat::eval(Frame& f) {
    Value a = l->eval(f);
    Value b = r->eval(f);
    std::string_view sb = str_of(b);
    if (sb.empty()) {
        return a;
    }
    if (!a.h) {
        return b;
    }
    std::string_view sa = str_of(a);
    check_string_size(f, sa.size() + sb.size(), pos);
    if (a.h->rc == 1) { // a temporary: extend it
        auto* grown = static_cast<StrObj*>(a.h);
        grown->s.append(sb);
        grown->recount();
        return a;
    }
    std::string s;
    s.reserve(sa.size() + sb.size());
    s.append(sa);
    s.append(sb);
    return make_str(std::move(s));
}

// Children in order: the tested value first, then each item's low bound, then its high bound when
// the item is a range.
std::vector<const Node*> InList::kids() const {
    std::vector<const Node*> k{e};
    for (auto& [a, b] : items) {
        k.push_back(a);
        if (b) {
            k.push_back(b);
        }
    }
    return k;
}

std::vector<const Node*> SetBuild::kids() const {
    std::vector<const Node*> k;
    for (auto& [a, b] : items) {
        k.push_back(a);
        if (b) {
            k.push_back(b);
        }
    }
    return k;
}

// Sets one bit per member into the words w. Each item is a single value (b null) or a range
// lo..hi. An empty range (lo > hi) is skipped without a range check, and any member outside
// 0..limit raises. Example: 2..4 sets bits 2, 3 and 4 of word 0; member 70 sets bit 6 of word 1.
void SetBuild::fill(Frame& f, std::uint64_t* w, std::int64_t limit) {
    for (auto& [a, b] : items) {
        std::int64_t lo = a->eval_int(f);
        std::int64_t hi = b ? b->eval_int(f) : lo;
        if (lo > hi) {
            continue;
        }
        if (lo < 0 || hi > limit) {
            raise_error(f.m, ErrorType::ErOutOfRange, "Set element out of range", pos);
        }
        for (std::int64_t v = lo; v <= hi; ++v) {
            w[v >> 6] |= std::uint64_t{1} << (v & 63);
        }
    }
}

// A small set is one 64-bit mask kept in the integer field, so only members 0..63 fit.
std::int64_t SetBuild::eval_int(Frame& f) {
    std::uint64_t mask = 0;
    fill(f, &mask, 63);
    return static_cast<std::int64_t>(mask);
}

// A big set is filled into zeroed SetWords and boxed by make_set; a small set stays a plain
// integer mask.
Value SetBuild::eval(Frame& f) {
    if (!big) {
        return Value::integer(eval_int(f));
    }
    SetWords w = {};
    fill(f, w, SetObj::kMaxOrdinal);
    return make_set(w);
}

// Or gives the union, And the intersection, and any other op the difference x & ~y. A left operand
// held only here has its words overwritten in place. If every word is zero, that result is
// returned as a null handle instead.
Value BigSetBinary::eval(Frame& f) {
    Value a = l->eval(f);
    Value b = r->eval(f);
    const std::uint64_t* x = set_words(a);
    const std::uint64_t* y = set_words(b);
    SetWords w;
    for (int i = 0; i < 4; ++i) {
        w[i] = op == Op::Or ? x[i] | y[i] : op == Op::And ? x[i] & y[i] : x[i] & ~y[i];
    }
    if (a.h && a.h->rc == 1) { // a temporary: reuse it
        std::memcpy(static_cast<SetObj*>(a.h)->w, w, sizeof(SetWords));
        return (w[0] | w[1] | w[2] | w[3]) ? std::move(a) : Value::adopt(nullptr);
    }
    return make_set(w);
}

// Compares word by word. le means every member of a is in b, and ge is the reverse; SubsetGe is
// the default case. Example: a = {1} and b = {1,2} give eq false, le true and ge false.
std::int64_t BigSetCompare::eval_int(Frame& f) {
    Value a = l->eval(f);
    Value b = r->eval(f);
    const std::uint64_t* x = set_words(a);
    const std::uint64_t* y = set_words(b);
    bool eq = true, le = true, ge = true;
    for (int i = 0; i < 4; ++i) {
        eq = eq && x[i] == y[i];
        le = le && (x[i] & ~y[i]) == 0;
        ge = ge && (y[i] & ~x[i]) == 0;
    }
    switch (op) {
    case Op::Eq:
        return eq;
    case Op::Ne:
        return !eq;
    case Op::SubsetLe:
        return le;
    default:
        return ge;
    }
}

// Narrowing to a small set raises if any member above 63 is present; otherwise word 0 is the mask.
std::int64_t SetResize::eval_int(Frame& f) {
    Value v = e->eval(f);
    const std::uint64_t* w = set_words(v);
    if (w[1] | w[2] | w[3]) {
        raise_error(f.m, ErrorType::ErOutOfRange, "Set element out of range", pos);
    }
    return static_cast<std::int64_t>(w[0]);
}

Value SetResize::eval(Frame& f) {
    if (!widen) {
        return Value::integer(eval_int(f));
    }
    // Widening puts the small mask into word 0 of a big set and leaves the other words empty.
    SetWords w = {static_cast<std::uint64_t>(e->eval_int(f)), 0, 0, 0};
    return make_set(w);
}

std::vector<const Node*> ArrayBuild::kids() const {
    return {items.begin(), items.end()};
}
std::vector<const Node*> ScriptCall::kids() const {
    return {args.begin(), args.end()};
}
std::vector<const Node*> ProcCall::kids() const {
    std::vector<const Node*> k{target};
    k.insert(k.end(), args.begin(), args.end());
    return k;
}
std::vector<const Node*> HostCall::kids() const {
    return {args.begin(), args.end()};
}
// The object expression is listed only when the call has one, ahead of the arguments.
std::vector<const Node*> MethodCall::kids() const {
    std::vector<const Node*> k;
    if (obj) {
        k.push_back(obj);
    }
    k.insert(k.end(), args.begin(), args.end());
    return k;
}
std::vector<const Node*> Block::kids() const {
    return {body.begin(), body.end()};
}
std::vector<const Node*> IntrinsicExpr::kids() const {
    return {args.begin(), args.end()};
}

std::vector<const Node*> Case::kids() const {
    std::vector<const Node*> k{sel};
    for (auto& b : branches) {
        k.push_back(b.body);
    }
    k.push_back(else_s);
    return k;
}

std::vector<const Node*> AppendStr::kids() const {
    std::vector<const Node*> k{target};
    k.insert(k.end(), pieces.begin(), pieces.end());
    return k;
}

// Every piece is evaluated before the target's slot is taken, and a total length of zero leaves
// the target untouched. pieces.size() must not exceed kMaxPieces, because vals is a fixed array.
// unique_str makes the string private before appending, and one reservation covers all the pieces.
Flow AppendStr::exec(Frame& f) {
    Value vals[kMaxPieces];
    std::size_t n = pieces.size();
    std::size_t add = 0;
    for (std::size_t i = 0; i < n; ++i) {
        vals[i] = pieces[i]->eval(f);
        add += str_of(vals[i]).size();
    }
    if (add == 0) {
        return Flow::Normal;
    }
    Value* t = target->ref(f);
    check_string_size(f, str_of(*t).size() + add, pos);
    std::string& s = unique_str(*t);
    s.reserve(s.size() + add);
    for (std::size_t i = 0; i < n; ++i) {
        s.append(str_of(vals[i]));
    }
    static_cast<StrObj*>(t->h)->recount();
    return Flow::Normal;
}

// The index and the character are evaluated before the target is located. The index must lie in
// 1..length, and the string is made private before the write so that other holders keep their
// copy.
Flow StrSetChar::exec(Frame& f) {
    std::int64_t i = idx->eval_int(f);
    char c = static_cast<char>(value->eval_int(f));
    Value* t = target->ref(f);
    if (i < 1 || i > static_cast<std::int64_t>(str_of(*t).size())) {
        raise_error(f.m, ErrorType::erCustomError, "Out of string range", pos, "ERangeError");
    }
    unique_str(*t)[static_cast<std::size_t>(i - 1)] = c;
    return Flow::Normal;
}

// Branches and labels are tried in declaration order, and the first label range that holds the
// selector wins. String selectors compare by string_view ordering, so "cat" matches 'a'..'m'. A
// matching branch with no body does nothing, and only a selector that matches no label runs else.
Flow Case::exec(Frame& f) {
    if (strings) {
        Value v = sel->eval(f);
        std::string_view s = str_of(v);
        for (auto& b : branches) {
            for (auto& [lo, hi] : b.labels) {
                if (s >= str_of(lo) && s <= str_of(hi)) {
                    return b.body ? b.body->run(f) : Flow::Normal;
                }
            }
        }
    } else {
        std::int64_t v = sel->eval_int(f);
        for (auto& b : branches) {
            for (auto& [lo, hi] : b.labels) {
                if (v >= lo.i && v <= hi.i) {
                    return b.body ? b.body->run(f) : Flow::Normal;
                }
            }
        }
    }
    return else_s ? else_s->run(f) : Flow::Normal;
}

namespace {
// Restores the outer exception when a handler ends, however it ends.
struct HandlerScope {
    Machine* m;
    CurrentException saved;
    HandlerScope(Machine* machine, const ScriptError& e) : m(machine) {
        if (m) {
            saved = std::move(m->exc);
            m->exc = CurrentException{e.type(), e.param(), e.pos, e.error_class, e.class_name};
        }
    }
    ~HandlerScope() {
        if (m) {
            m->exc = std::move(saved);
        }
    }
};
} // namespace

// Only ScriptError is caught; any other C++ exception passes through. The handler runs with m->exc
// set to the caught error, so a bare `raise` inside it rethrows that error.
Flow TryExcept::exec(Frame& f) {
    try {
        return body->exec(f);
    } catch (const ScriptError& e) {
        HandlerScope scope(f.m, e);
        return handler->exec(f);
    }
}

std::vector<const Node*> TryExceptOn::kids() const {
    std::vector<const Node*> out{body};
    for (const Clause& c : clauses) {
        out.push_back(c.var);
        out.push_back(c.body);
    }
    out.push_back(else_s);
    return out;
}

Flow TryExceptOn::exec(Frame& f) {
    try {
        return body->exec(f);
    } catch (const ScriptError& e) {
        // The error's class is its error_class when set. Otherwise it is looked up by name among
        // error_classes, falling back to exception_class when no name matches.
        const ClassInfo* cls = e.error_class;
        if (!cls) {
            const char* name = error_class_name(e.type(), e.class_name);
            cls = exception_class;
            for (const ClassInfo* c : error_classes) {
                if (c->name == name) {
                    cls = c;
                    break;
                }
            }
        }
        // Clauses are tried in order, and the first whose class is an ancestor of the error's
        // class handles it. Its variable, if any, gets a new object of the error's own class,
        // whose ExceptionState receives the message.
        for (const Clause& c : clauses) {
            if (!cls->derives_from(c.cls)) {
                continue;
            }
            HandlerScope scope(f.m, e);
            if (c.var) {
                Value obj = new_object(f.m, const_cast<ClassInfo*>(cls));
                if (auto* state =
                        dynamic_cast<ExceptionState*>(static_cast<ObjInst*>(obj.h)->native)) {
                    state->message = e.param();
                }
                *c.var->ref(f) = std::move(obj);
            }
            return c.body ? c.body->run(f) : Flow::Normal;
        }
        // With no matching clause and no else part, the original error is rethrown unchanged.
        if (!else_s) {
            throw;
        }
        HandlerScope scope(f.m, e);
        return else_s->exec(f);
    }
}

// The finally part runs both on normal completion and while a ScriptError unwinds. If the finally
// part itself ends in break, continue or exit, that flow replaces the body's.
Flow TryFinally::exec(Frame& f) {
    Flow fl;
    try {
        fl = body->exec(f);
    } catch (const ScriptError&) {
        fin->exec(f); // an error raised here replaces the one being unwound
        throw;
    }
    Flow after = fin->exec(f);
    return after != Flow::Normal ? after : fl;
}

// Three forms. `raise obj` takes its message from the object's ExceptionState and its class from
// the object, and a nil or freed object raises a null-pointer error instead. A bare `raise`
// rethrows the exception installed by the enclosing handler. `raise kind, param` raises a numbered
// error.
Flow Raise::exec(Frame& f) {
    if (object) {
        Value v = object->eval(f);
        auto* inst = static_cast<ObjInst*>(v.h);
        if (!inst || inst->freed) {
            raise_error(f.m, ErrorType::erNullPointerException,
                        inst ? "Object used after Free" : "Nil object", pos);
        }
        auto* state = dynamic_cast<ExceptionState*>(inst->native);
        ScriptError e(ErrorType::erException, state ? state->message : std::string());
        e.error_class = inst->cls;
        locate(f.m, e, pos);
        throw e;
    }
    if (!kind) {
        if (!f.m || f.m->exc.type == ErrorType::erNoError) {
            raise_error(f.m, ErrorType::erCustomError, "raise outside an exception handler", pos);
        }
        ScriptError e(f.m->exc.type, f.m->exc.param);
        e.error_class = f.m->exc.cls;
        e.class_name = f.m->exc.class_name;
        locate(f.m, e, pos);
        throw e;
    }
    auto type = static_cast<ErrorType>(kind->eval_int(f));
    Value p = param ? param->eval(f) : Value();
    // Codes above erCustomError or below zero are clamped to erCustomError.
    if (type > ErrorType::erCustomError || static_cast<int>(type) < 0) {
        type = ErrorType::erCustomError;
    }
    raise_error(f.m, type, std::string(str_of(p)), pos);
}

// ---- intrinsics --------------------------------------------------------------------

std::string IntrinsicExpr::detail() const {
    return kIntrinsicNames[static_cast<std::size_t>(what)];
}

namespace {
// A nil dynamic array has length 0.
std::int64_t length_of(const Value& v, bool is_string) {
    if (is_string) {
        return static_cast<std::int64_t>(str_of(v).size());
    }
    ArrObj* a = arr_of(v);
    return a ? static_cast<std::int64_t>(a->e.size()) : 0;
}
} // namespace

// Length, GetArrayLength and High read through cref to avoid copying. High of a string equals its
// length, the last 1-based index, while High of an array is length - 1, so an empty array gives
// -1.
std::int64_t IntrinsicExpr::eval_int(Frame& f) {
    switch (what) {
    case Intrinsic::Length:
    case Intrinsic::GetArrayLength:
    case Intrinsic::High: {
        Value tmp;
        const Value* v = args[0]->cref(f);
        if (!v) {
            tmp = args[0]->eval(f);
            v = &tmp;
        }
        bool is_string = args[0]->type->kind == Kind::String;
        std::int64_t n = length_of(*v, is_string);
        return what == Intrinsic::High && !is_string ? n - 1 : n;
    }
    case Intrinsic::Ord:
        return args[0]->eval_int(f);
    case Intrinsic::Chr:
        return static_cast<std::uint8_t>(args[0]->eval_int(f));
    case Intrinsic::Succ:
    case Intrinsic::Pred: {
        // Succ and Pred wrap within the kind: Succ of Byte 255 gives 0.
        std::int64_t v = args[0]->eval_int(f) + (what == Intrinsic::Succ ? 1 : -1);
        return wrap_kind(k, v);
    }
    // Pos(sub, s) is 1-based and returns 0 when sub is empty or absent. Example: Pos('lo',
    // 'hello') gives 4.
    case Intrinsic::Pos: {
        Value a = args[0]->eval(f), b = args[1]->eval(f);
        std::string_view sub = str_of(a), s = str_of(b);
        if (sub.empty()) {
            return 0;
        }
        std::size_t at = s.find(sub);
        return at == std::string_view::npos ? 0 : static_cast<std::int64_t>(at) + 1;
    }
    case Intrinsic::Assigned:
        return args[0]->eval(f).h != nullptr;
    case Intrinsic::Sqr: {
        // Squaring is done in uint64 so overflow wraps, and wrap_kind then cuts the result to the
        // kind's width.
        std::uint64_t v = static_cast<std::uint64_t>(args[0]->eval_int(f));
        return wrap_kind(k, static_cast<std::int64_t>(v * v));
    }
    case Intrinsic::StrGet: {
        Value s = args[0]->eval(f);
        std::int64_t i = args[1]->eval_int(f);
        std::string_view sv = str_of(s);
        if (i < 1 || i > static_cast<std::int64_t>(sv.size())) {
            raise_error(f.m, ErrorType::erCustomError, "Out of string range", pos, "ERangeError");
        }
        return static_cast<unsigned char>(sv[static_cast<std::size_t>(i - 1)]);
    }
    default:
        return eval(f).i;
    }
}

// Only Abs and Sqr have real forms here; every other intrinsic converts its integer result.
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
        // A negative start is clamped to 0, and a missing count means the rest of the array. An
        // empty result is nil. Example: Copy of [a,b,c,d] from 1 for 10 gives n = min(10, 3) = 3,
        // which is [b,c,d].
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
        // The string form is 1-based, and a start below 1 becomes 1. Copy('hello', 4, 10) gives
        // count = min(10, 2) = 2, which is 'lo'. A copy of the whole string returns the original
        // value without copying.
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
        if (i == 1 && count == len) {
            return sv;
        }
        return make_str(std::string(
            s.substr(static_cast<std::size_t>(i - 1), static_cast<std::size_t>(count))));
    }
    case Intrinsic::Format: {
        Value fmt = args[0]->eval(f);
        std::vector<FormatArg> fa;
        fa.reserve(args.size() - 1);
        for (std::size_t a = 1; a < args.size(); ++a) {
            // fmt_kinds gives each argument's kind. A Variant argument is dispatched by its
            // run-time tag, and an integer that fits 32 bits is passed as int. Other variants are
            // converted to text, with errors located at pos.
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
        // The step is evaluated before the variable's slot is taken. The sum is computed in uint64
        // and then wrapped to the kind, so Inc of Byte 255 gives 0.
        std::int64_t step = args.size() > 1 ? args[1]->eval_int(f) : 1;
        Value* v = args[0]->ref(f);
        std::uint64_t u = static_cast<std::uint64_t>(v->i);
        u = what == Intrinsic::Inc ? u + static_cast<std::uint64_t>(step)
                                   : u - static_cast<std::uint64_t>(step);
        v->i = wrap_kind(k, static_cast<std::int64_t>(u));
        return Value();
    }
    case Intrinsic::Include:
    case Intrinsic::Exclude: {
        // extra: the highest ordinal the set's form holds (63: a mask in i, else a SetObj)
        std::int64_t e = args[1]->eval_int(f);
        Value* v = args[0]->ref(f);
        // Members outside 0..extra raise. The big form makes the set private before changing a
        // bit. Exclude on a null handle skips the write, since there is no member to clear.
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
        // A negative length counts as 0. For strings, 0 assigns a new empty string; growth pads
        // with spaces and shrinking truncates.
        std::int64_t n = args[1]->eval_int(f);
        if (n < 0) {
            n = 0;
        }
        Value* v = args[0]->ref(f);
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
        // Arrays are checked against max_array and the memory limit, then rebuilt as a new ArrObj.
        // A sole-owned old array gives up its elements by move, while a shared one is copied so
        // other holders keep theirs. Added slots get elem's default, so [1,2,3] resized to 5 gains
        // two defaults. Length 0 stores nil.
        std::size_t limit = f.m ? f.m->limits.max_array : (16u << 20);
        if (static_cast<std::uint64_t>(n) > limit) {
            raise_error(f.m, ErrorType::erOutOfMemory, "Out of memory: array too long", pos);
        }
        check_memory(f.m, static_cast<std::size_t>(n) * sizeof(Value), pos);
        const Type* elem = args[0]->type->elem;
        auto* a = new ArrObj;
        Value fresh = Value::adopt(a);
        ArrObj* old = arr_of(*v);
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
        if (n == 0) {
            fresh = Value::adopt(nullptr);
        }
        *v = std::move(fresh);
        return Value();
    }
    case Intrinsic::Delete: {
        // Positions are 1-based. A start outside 1..length or a non-positive count changes
        // nothing, and the count is clipped to the end, so Delete('hello', 4, 10) leaves 'hel'.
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
        // The position is clamped to 1..length+1, so inserting 'XY' into 'abc' at 9 gives 'abcXY'.
        // An empty sub returns before the size check.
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
        // Argument order is character, index, target string; the index must lie in 1..length.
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
        // The node's own type decides between the real and the integer form of Abs and Sqr.
        if (type->kind == Kind::Real) {
            return Value::real(eval_real(f));
        }
        return Value::integer(eval_int(f));
    default:
        return Value::integer(eval_int(f));
    }
}

// A procedure-style intrinsic: it runs for its effect on its arguments, and the returned Value is
// discarded.
Flow IntrinsicStmt::exec(Frame& f) {
    call->eval(f);
    return Flow::Normal;
}

} // namespace dln::pascal
