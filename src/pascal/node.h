#pragma once
// What every compiled node is: an expression answers eval_int (integers),
// eval_real (reals) or eval (everything else); a statement runs and says how
// control goes on. The families of nodes live in nodes_*.h (nodes.h has them all).

#include "pascal/machine.h"
#include "pascal/variants.h"

#include <cstring>
#include <string>
#include <vector>

namespace dln::pascal {

struct Node {
    SourcePos pos;
    virtual ~Node() = default;
    virtual const char* name() const = 0;
    virtual std::string detail() const { return {}; }
    virtual std::vector<const Node*> kids() const { return {}; }
};

#define DLN_NODE(text)                                                                             \
    const char* name() const override {                                                            \
        return text;                                                                               \
    }
#define DLN_KIDS(...)                                                                              \
    std::vector<const Node*> kids() const override {                                               \
        return {__VA_ARGS__};                                                                      \
    }

struct Expr : Node {
    Type* type = nullptr;
    virtual std::int64_t eval_int(Frame& f) { return eval(f).i; }
    virtual double eval_real(Frame& f) { return static_cast<double>(eval_int(f)); }
    virtual Value eval(Frame& f) { return Value::integer(eval_int(f)); }
    // The variable's slot for writing: records and static arrays on the way are
    // made private first. nullptr when the expression is not a variable.
    virtual Value* ref(Frame&) { return nullptr; }
    // ref() for a var argument: keep receives a reference to the array or
    // record that holds the slot, so the slot outlives anything the callee
    // does to that container.
    virtual Value* ref_keep(Frame& f, Value& keep) {
        (void)keep;
        return ref(f);
    }
    // The slot for reading only (no copy on write).
    virtual const Value* cref(Frame& f) { return ref(f); }
    virtual bool is_lvalue() const { return false; }
    virtual bool is_const() const { return false; }
};

enum class Flow : std::uint8_t { Normal, Break, Continue, Exit };

struct Stmt : Node {
    Flow run(Frame& f) {
        if (f.m->checks) {
            f.m->slow_tick(pos);
        }
        return exec(f);
    }
    virtual Flow exec(Frame& f) = 0;
};

inline std::int64_t wrap_kind(Kind k, std::int64_t v) {
    switch (k) {
    case Kind::Integer:
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    case Kind::Cardinal:
        return static_cast<std::uint32_t>(v);
    case Kind::Byte:
    case Kind::Char:
        return static_cast<std::uint8_t>(v);
    case Kind::Word:
        return static_cast<std::uint16_t>(v);
    case Kind::ShortInt:
        return static_cast<std::int8_t>(static_cast<std::uint8_t>(v));
    case Kind::SmallInt:
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    default:
        return v;
    }
}

// Raises erOutOfMemory for a string of n bytes past the run's limits.
void check_string_size(Frame& f, std::size_t n, const SourcePos& pos);

} // namespace dln::pascal
