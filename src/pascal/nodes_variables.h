/*
 * Expression nodes that read and write storage: constants carry their own value, locals and
 * globals index the frame's slot arrays, var parameters go through a pointer held in a local slot,
 * and field, array and string nodes reach into a container produced by a base expression. Reads
 * first ask the base for cref, which gives the value in place, and fall back to evaluating a
 * temporary copy when the base has no place. Writes go through ref or ref_keep, which call
 * unique_arr on the container before giving out an element's address. ref_keep also records the
 * container in keep with hold_container.
 */
#pragma once
// Constants and variables: literals, locals, globals, var parameters, record
// fields, array and string elements.

#include "pascal/node.h"

namespace dln::pascal {

// eval_int and eval_real read the i and d members of the stored Value without checking the type,
// so callers must ask for the member that fits the constant's type. The parser checks is_const and
// then casts to ConstExpr to take value.
struct ConstExpr : Expr {
    DLN_NODE("const")
    Value value;
    std::string detail() const override;
    std::int64_t eval_int(Frame&) override { return value.i; }
    double eval_real(Frame&) override { return value.d; }
    Value eval(Frame&) override { return value; }
    bool is_const() const override { return true; }
};

// slot indexes f.locals with no bounds check. In a function slot 0 holds Result and the parameters
// follow from slot 1, as parse_routine lays them out.
struct LocalVar : Expr {
    DLN_NODE("local")
    int slot;
    explicit LocalVar(int s) : slot(s) {}
    std::string detail() const override { return std::to_string(slot); }
    std::int64_t eval_int(Frame& f) override { return f.locals[slot].i; }
    double eval_real(Frame& f) override { return f.locals[slot].d; }
    Value eval(Frame& f) override { return f.locals[slot]; }
    Value* ref(Frame& f) override { return &f.locals[slot]; }
    bool is_lvalue() const override { return true; }
};

// Same as LocalVar but against f.globals. parse_var_section builds one as the target that assigns
// a global's initial value.
struct GlobalVar : Expr {
    DLN_NODE("global")
    int slot;
    explicit GlobalVar(int s) : slot(s) {}
    std::string detail() const override { return std::to_string(slot); }
    std::int64_t eval_int(Frame& f) override { return f.globals[slot].i; }
    double eval_real(Frame& f) override { return f.globals[slot].d; }
    Value eval(Frame& f) override { return f.globals[slot]; }
    Value* ref(Frame& f) override { return &f.globals[slot]; }
    bool is_lvalue() const override { return true; }
};

// A var/out parameter: the slot holds the caller variable's address.
struct RefParam : Expr {
    DLN_NODE("varparam")
    int slot;
    explicit RefParam(int s) : slot(s) {}
    std::string detail() const override { return std::to_string(slot); }
    std::int64_t eval_int(Frame& f) override { return f.locals[slot].ref->i; }
    double eval_real(Frame& f) override { return f.locals[slot].ref->d; }
    Value eval(Frame& f) override { return *f.locals[slot].ref; }
    // Returns the caller's own storage, so an assignment through this node changes the caller's
    // variable.
    Value* ref(Frame& f) override { return f.locals[slot].ref; }
    bool is_lvalue() const override { return true; }
};

// A record is an ArrObj whose elements are its fields in declaration order, so index is the
// field's position in the record type's field list.
struct FieldAccess : Expr {
    DLN_NODE("field")
    Expr* base;
    int index;
    FieldAccess(Expr* b, int i) : base(b), index(i) {}
    std::string detail() const override { return std::to_string(index); }
    DLN_KIDS(base)
    const Value* cref(Frame& f) override {
        const Value* b = base->cref(f);
        return b ? &arr_of(*b)->e[index] : nullptr;
    }
    // When the base has no place (cref is null), the whole record is evaluated into tmp and one
    // field is copied out of it.
    Value eval(Frame& f) override {
        if (const Value* b = base->cref(f)) {
            return arr_of(*b)->e[index];
        }
        Value tmp = base->eval(f);
        return arr_of(tmp)->e[index];
    }
    std::int64_t eval_int(Frame& f) override { return eval(f).i; }
    double eval_real(Frame& f) override { return eval(f).d; }
    // Gives null when the base is not addressable; otherwise the base goes through unique_arr
    // before the field's address is taken.
    Value* ref(Frame& f) override {
        Value* b = base->ref(f);
        return b ? &unique_arr(*b)->e[index] : nullptr;
    }
    Value* ref_keep(Frame& f, Value& keep) override {
        Value* b = base->ref_keep(f, keep);
        ArrObj* a = unique_arr(*b);
        hold_container(keep, *b, true);
        return &a->e[index];
    }
    bool is_lvalue() const override { return base->is_lvalue(); }
};

// Static arrays (copy on write) and dynamic arrays (shared).
struct ArrayIndex : Expr {
    DLN_NODE("index")
    Expr* base;
    Expr* idx;
    // Subtracted from the evaluated index to get the zero-based position: for array[5..9], index 7
    // gives k = 2.
    std::int64_t low;
    bool dynamic;
    ArrayIndex(Expr* b, Expr* i, std::int64_t lo, bool dyn)
        : base(b), idx(i), low(lo), dynamic(dyn) {}
    std::string detail() const override {
        return (dynamic ? "dynamic" : "static low=" + std::to_string(low));
    }
    DLN_KIDS(base, idx)
    Value& at(Frame& f, const Value& b, std::int64_t i) {
        ArrObj* a = arr_of(b);
        std::int64_t n = a ? static_cast<std::int64_t>(a->e.size()) : 0;
        std::int64_t k = i - low;
        if (k < 0 || k >= n) {
            out_of_range(f, k, n);
        }
        return a->e[static_cast<std::size_t>(k)];
    }
    [[noreturn]] void out_of_range(Frame& f, std::int64_t k, std::int64_t n);
    // Gives null before evaluating the index when the base has no place, so a caller that then
    // falls back to eval evaluates the index only once.
    const Value* cref(Frame& f) override {
        const Value* b = base->cref(f);
        if (!b) {
            return nullptr;
        }
        std::int64_t i = idx->eval_int(f);
        b = base->cref(f); // the index may have run code that moved things
        return &at(f, *b, i);
    }
    Value eval(Frame& f) override {
        // The index is evaluated before the base is looked up, so the base pointer used below is
        // taken after any code the index runs.
        std::int64_t i = idx->eval_int(f);
        if (const Value* b = base->cref(f)) {
            return at(f, *b, i);
        }
        Value tmp = base->eval(f);
        return at(f, tmp, i);
    }
    std::int64_t eval_int(Frame& f) override {
        std::int64_t i = idx->eval_int(f);
        if (const Value* b = base->cref(f)) {
            return at(f, *b, i).i;
        }
        Value tmp = base->eval(f);
        return at(f, tmp, i).i;
    }
    double eval_real(Frame& f) override { return eval(f).d; }
    // Only static arrays go through unique_arr. Dynamic arrays stay shared, so a write through the
    // returned slot is seen by every holder of that array.
    Value* ref(Frame& f) override {
        std::int64_t i = idx->eval_int(f);
        Value* b = base->ref(f);
        if (!b) {
            return nullptr;
        }
        if (!dynamic) {
            unique_arr(*b);
        }
        return &at(f, *b, i);
    }
    Value* ref_keep(Frame& f, Value& keep) override {
        std::int64_t i = idx->eval_int(f);
        Value* b = base->ref_keep(f, keep);
        if (!dynamic) {
            unique_arr(*b);
        }
        Value* slot = &at(f, *b, i);
        // The third argument is true for static arrays and false for dynamic ones, the same split
        // as the unique_arr call above.
        hold_container(keep, *b, !dynamic);
        return slot;
    }
    bool is_lvalue() const override { return base->is_lvalue(); }
};

// S[i] of a string: a Char.
struct StrIndex : Expr {
    DLN_NODE("strindex")
    Expr* base;
    // eval_int gives the code of the character at the one-based position idx, 0..255 through
    // unsigned char. It raises ERangeError outside 1..length, so for 'abc' only 1, 2 and 3 are
    // valid.
    Expr* idx;
    StrIndex(Expr* b, Expr* i) : base(b), idx(i) {}
    DLN_KIDS(base, idx)
    std::int64_t eval_int(Frame& f) override;
};

} // namespace dln::pascal
