#pragma once
// Run-time values. Every slot of the machine is one Value; the compiler knows the
// type of each slot, so the machine reads the union member directly. Managed
// values (strings, arrays, records, objects, sets past 64 values) are reference
// counted: strings, records, static arrays and sets copy on write, dynamic
// arrays are shared references.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dln::pascal {

struct HeapObj {
    std::int32_t rc = 1; // the creator holds the first reference
    // References (counted in rc) held only so that a var parameter's address
    // inside this record or static array stays valid; see PinList.
    std::int32_t pins = 0;
    virtual ~HeapObj() = default;
};

inline void incref(HeapObj* h) {
    if (h) {
        ++h->rc;
    }
}
inline void decref(HeapObj* h) {
    if (h && --h->rc == 0) {
        delete h;
    }
}

struct Value {
    union {
        std::int64_t i;
        double d;
        HeapObj* h;
        Value* ref; // var parameters: the address of the caller's variable
    };
    bool managed = false;

    Value() : i(0) {}
    Value(const Value& o) : i(o.i), managed(o.managed) {
        if (managed) {
            incref(h);
        }
    }
    Value(Value&& o) noexcept : i(o.i), managed(o.managed) {
        o.managed = false;
        o.i = 0;
    }
    Value& operator=(const Value& o) {
        if (o.managed) {
            incref(o.h);
        }
        if (managed) {
            decref(h);
        }
        i = o.i;
        managed = o.managed;
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            if (managed) {
                decref(h);
            }
            i = o.i;
            managed = o.managed;
            o.managed = false;
            o.i = 0;
        }
        return *this;
    }
    ~Value() {
        if (managed) {
            decref(h);
        }
    }

    static Value integer(std::int64_t v) {
        Value r;
        r.i = v;
        return r;
    }
    static Value real(double v) {
        Value r;
        r.d = v;
        return r;
    }
    static Value address(Value* v) {
        Value r;
        r.ref = v;
        return r;
    }
    // Takes over the creator's reference.
    static Value adopt(HeapObj* obj) {
        Value r;
        r.h = obj;
        r.managed = true;
        return r;
    }
};

// Bytes held by the strings and dynamic arrays alive on this thread. Each
// object adds what it holds when it is made or grown in place, and takes it
// back when it goes; a run compares the sum with its memory limit where a
// value is about to grow (check_memory). Counted per thread because a run
// lives on one thread and this costs no more than an add.
inline thread_local std::size_t t_value_bytes = 0;

struct StrObj : HeapObj {
    std::string s;
    std::size_t counted;
    explicit StrObj(std::string v) : s(std::move(v)), counted(s.capacity()) {
        t_value_bytes += counted;
    }
    ~StrObj() override { t_value_bytes -= counted; }
    // After s grew or shrank in place.
    void recount() {
        t_value_bytes = t_value_bytes - counted + s.capacity();
        counted = s.capacity();
    }
};

// Records, static arrays and dynamic arrays.
struct ArrObj : HeapObj {
    std::vector<Value> e;
    std::size_t counted = 0;
    ~ArrObj() override { t_value_bytes -= counted; }
    // After e was filled or resized (dynamic arrays; records and static
    // arrays keep the size their type gives them).
    void recount() {
        t_value_bytes = t_value_bytes - counted + e.capacity() * sizeof(Value);
        counted = e.capacity() * sizeof(Value);
    }
};

inline std::string_view str_of(const Value& v) {
    return v.h ? std::string_view(static_cast<StrObj*>(v.h)->s) : std::string_view();
}
inline Value make_str(std::string s) {
    if (s.empty()) {
        return Value::adopt(nullptr);
    }
    return Value::adopt(new StrObj(std::move(s)));
}
// The string of v made private to v, so it can be changed in place.
inline std::string& unique_str(Value& v) {
    if (!v.h) {
        v = Value::adopt(new StrObj(std::string()));
    } else if (v.h->rc > 1) {
        v = Value::adopt(new StrObj(static_cast<StrObj*>(v.h)->s));
    }
    v.managed = true;
    return static_cast<StrObj*>(v.h)->s;
}
inline ArrObj* arr_of(const Value& v) {
    return static_cast<ArrObj*>(v.h);
}
// Records and static arrays copy on write; pins do not count as sharers.
inline ArrObj* unique_arr(Value& v) {
    if (v.h && v.h->rc - v.h->pins > 1) {
        auto* copy = new ArrObj;
        copy->e = arr_of(v)->e;
        v = Value::adopt(copy);
    }
    return arr_of(v);
}

// A var parameter that names a field or an element holds the address of its
// slot. The containers on the way there are pinned while the call runs: a pin
// keeps a container alive and in place (writing to it does not copy it), and a
// pinned record or static array is never shared — storing it elsewhere copies
// it, and storing a new value into it copies the contents in, so the address
// keeps naming the variable. Dynamic arrays are only kept alive: they are
// references, and the address is into whatever array the element belonged to.
struct PinList : HeapObj {
    std::vector<std::pair<Value, bool>> held; // container, pinned
    ~PinList() override {
        for (auto& [v, pinned] : held) {
            if (pinned && v.h) {
                --v.h->pins;
            }
        }
    }
};

inline void hold_container(Value& keep, const Value& container, bool pin) {
    if (!keep.h) {
        keep = Value::adopt(new PinList);
    }
    static_cast<PinList*>(keep.h)->held.emplace_back(container, pin);
    if (pin && container.h) {
        ++container.h->pins;
    }
}

// A pinned record or static array copied for a new owner (pinned parts too).
inline Value unpinned_copy(const Value& v) {
    auto* c = new ArrObj;
    Value out = Value::adopt(c);
    c->e = arr_of(v)->e;
    for (Value& x : c->e) {
        if (x.managed && x.h && x.h->pins) {
            x = unpinned_copy(x);
        }
    }
    return out;
}

inline Value unshare_pinned(Value v) {
    if (v.managed && v.h && v.h->pins) {
        return unpinned_copy(v);
    }
    return v;
}

// Stores src's contents into the pinned dst, keeping every pinned part in
// place.
inline void assign_into(ArrObj* dst, const ArrObj* src) {
    if (dst == src) {
        return;
    }
    for (std::size_t i = 0; i < dst->e.size() && i < src->e.size(); ++i) {
        Value& d = dst->e[i];
        const Value& s = src->e[i];
        if (d.managed && d.h && d.h->pins && s.h && s.h != d.h) {
            assign_into(arr_of(d), arr_of(s));
        } else {
            d = s;
        }
    }
}

// The assignment of a managed value into a slot.
inline void store_managed(Value& slot, Value v) {
    v = unshare_pinned(std::move(v));
    if (slot.managed && slot.h && slot.h->pins && v.h) {
        assign_into(arr_of(slot), arr_of(v));
        return;
    }
    slot = std::move(v);
}

// A set whose elements may have ordinals past 63 (up to 255): a 256-bit map,
// copied on write. The empty set is nullptr, so it costs no allocation.
// Smaller sets are a plain bit mask in Value::i.
struct SetObj : HeapObj {
    static constexpr std::int64_t kMaxOrdinal = 255;
    std::uint64_t w[4] = {};
};
using SetWords = std::uint64_t[4];

// The four words of a set value; all zero for the empty set.
inline const std::uint64_t* set_words(const Value& v) {
    static constexpr SetWords kEmpty = {};
    return v.h ? static_cast<const SetObj*>(v.h)->w : kEmpty;
}
// Ordinals outside 0..255 are in no set.
inline bool set_has(const Value& v, std::int64_t e) {
    if (e < 0 || e > SetObj::kMaxOrdinal || !v.h) {
        return false;
    }
    return (static_cast<const SetObj*>(v.h)->w[e >> 6] >> (e & 63)) & 1;
}
inline Value make_set(const SetWords& w) {
    if ((w[0] | w[1] | w[2] | w[3]) == 0) {
        return Value::adopt(nullptr);
    }
    auto* s = new SetObj;
    std::memcpy(s->w, w, sizeof(SetWords));
    return Value::adopt(s);
}
// The set of v made private to v, so it can be changed in place.
inline SetObj* unique_set(Value& v) {
    if (!v.h) {
        v = Value::adopt(new SetObj);
    } else if (v.h->rc > 1) {
        auto* copy = new SetObj;
        std::memcpy(copy->w, set_words(v), sizeof(SetWords));
        v = Value::adopt(copy);
    }
    v.managed = true;
    return static_cast<SetObj*>(v.h);
}

} // namespace dln::pascal
