// Sets: building them from their items, big-set operators, resizing.

#include "pascal/nodes_sets.h"
// Every family in view: the optimiser guesses the targets of virtual calls
// from the overrides it sees (with Expr::ref alone it warns of a null slot).
#include "pascal/nodes.h"

#include "pascal/library.h"

namespace dln::pascal {

// The element comes first, then each item's low bound and, for a range, its high bound.
std::vector<const Node*> InList::kids() const {
    std::vector<const Node*> k{element};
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

// Skips an inverted range (lo > hi) before the range check, so [5..3] adds nothing even when its
// bounds lie outside 0..limit. Bit v goes into word v >> 6: the item 3..5 sets bits 3 to 5 of
// w[0], and ordinal 70 sets bit 6 of w[1].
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

// The small form is one word, so the limit is 63.
std::int64_t SetBuild::eval_int(Frame& f) {
    std::uint64_t mask = 0;
    fill(f, &mask, 63);
    return static_cast<std::int64_t>(mask);
}

Value SetBuild::eval(Frame& f) {
    if (!big) {
        return Value::integer(eval_int(f));
    }
    // The big form fills four zeroed words up to SetObj::kMaxOrdinal.
    SetWords w = {};
    fill(f, w, SetObj::kMaxOrdinal);
    return make_set(w);
}

// Works on four words per set: Or is union, And is intersection, and any other op is treated as
// AndNot (difference).
Value BigSetBinary::eval(Frame& f) {
    Value a = lhs->eval(f);
    Value b = rhs->eval(f);
    const std::uint64_t* x = set_words(a);
    const std::uint64_t* y = set_words(b);
    SetWords w;
    for (int i = 0; i < 4; ++i) {
        w[i] = op == Op::Or ? x[i] | y[i] : op == Op::And ? x[i] & y[i] : x[i] & ~y[i];
    }
    // A left temporary is overwritten in place. An empty result is returned as a null handle, not
    // as the reused object.
    if (a.h && a.h->rc == 1) { // a temporary: reuse it
        std::memcpy(static_cast<SetObj*>(a.h)->w, w, sizeof(SetWords));
        return (w[0] | w[1] | w[2] | w[3]) ? std::move(a) : Value::adopt(nullptr);
    }
    return make_set(w);
}

// eq, le and ge are all worked out in one pass over the four words; op only chooses which one is
// returned, and SubsetGe takes the default.
std::int64_t BigSetCompare::eval_int(Frame& f) {
    Value a = lhs->eval(f);
    Value b = rhs->eval(f);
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

// Narrowing: a bit in words 1 to 3 means an ordinal of 64 or more. That raises an error, and only
// word 0 is returned.
std::int64_t SetResize::eval_int(Frame& f) {
    Value v = operand->eval(f);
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
    // Widening puts the mask in word 0 and leaves the higher words empty.
    SetWords w = {static_cast<std::uint64_t>(operand->eval_int(f)), 0, 0, 0};
    return make_set(w);
}

std::vector<const Node*> ArrayBuild::kids() const {
    return {items.begin(), items.end()};
}

} // namespace dln::pascal
