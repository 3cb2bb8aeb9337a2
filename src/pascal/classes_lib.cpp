// TObject, TStrings and TStringList, registered through the host class API
// the way forms and controls will be.

#include "pascal/library.h"
#include "pascal/machine.h"
#include "pascal/streams.h"
#include "pascal/types.h"

#include <algorithm>

namespace dln::pascal {

namespace {

// Implements the script-visible TObject, FreeAndNil, TStrings and TStringList by registering
// Pascal declarations with host lambdas in register_class_library. Each TStrings member fetches
// the StringList behind the script's self through list_of, which raises a script error when the
// object has none. A StringList keeps its lines as Item values; each Item charges its string
// capacity to t_value_bytes and holds a counted reference to an attached object. Lines enter
// mostly through add, which checks the length and memory limits and, on a sorted list,
// binary-searches the position and applies the Duplicates rule. Text, CommaText and DelimitedText
// convert between the items and one string, and string_list_lines and set_string_list_lines give
// other host code the lines.
enum Duplicates { dupIgnore, dupAccept, dupError };

// One line of a list and the object stored with it. The list holds a counted
// reference to the object's shell: freeing the object elsewhere leaves the
// shell, so reading it back is safe and using it is a script error. Cycles
// (a list holding itself) are broken when the run ends (LiveObjects).
// Its text counts towards the run's memory like a script string does.
struct Item {
    std::string s;
    Value obj; // a TObject, or nil

    // incref adds a reference that adopt then takes over, so the Item and the caller each hold
    // their own.
    explicit Item(std::string text, ObjInst* o = nullptr) : s(std::move(text)) {
        incref(o);
        obj = Value::adopt(o);
        count();
    }
    // The copy charges its own string's capacity, which need not equal the source's.
    Item(const Item& o) : s(o.s), obj(o.obj) { count(); }
    // Takes over the source's charge and zeroes it there, so the amount is subtracted once, by
    // whichever Item ends up with the string.
    Item(Item&& o) noexcept : s(std::move(o.s)), obj(std::move(o.obj)), counted(o.counted) {
        o.counted = 0;
    }
    Item& operator=(const Item& o) {
        if (this != &o) {
            s = o.s;
            obj = o.obj;
            // The old charge is released before the new capacity is recorded, so t_value_bytes
            // moves by the difference.
            uncount();
            count();
        }
        return *this;
    }
    Item& operator=(Item&& o) noexcept {
        if (this != &o) {
            s = std::move(o.s);
            obj = std::move(o.obj);
            // The source's charge moves over and the source gives it up, as in the move
            // constructor.
            uncount();
            counted = o.counted;
            o.counted = 0;
        }
        return *this;
    }
    ~Item() { uncount(); }

private:
    // counted remembers the exact amount added, so uncount removes that same amount and
    // t_value_bytes stays balanced.
    void count() {
        counted = s.capacity();
        t_value_bytes += counted;
    }
    void uncount() {
        t_value_bytes -= counted;
        counted = 0;
    }
    std::size_t counted = 0;
};

// Gives the raw object pointer without touching its count; an item with no object gives null.
ObjInst* object_in(const Item& item) {
    return static_cast<ObjInst*>(item.obj.h);
}

// The native object behind a TStringList, holding its lines and the settings the TStrings and
// TStringList members read.
struct StringList : HostObject {
    std::vector<Item> items;
    bool sorted = false;
    bool case_sensitive = false;
    // A TDuplicates ordinal; only add consults it, and only on a sorted list.
    int duplicates = dupIgnore;
    // DelimitedText and the name=value lines.
    char delimiter = ',';
    char quote_char = '"';
    bool strict_delimiter = false;
    char name_value_separator = '=';

    // Returns only a sign. Case-insensitive mode folds only ASCII A–Z and compares bytes as
    // unsigned, with a shorter prefix first: "ab" vs "ABC" is equal over two bytes, so -1.
    int compare(std::string_view a, std::string_view b) const {
        if (case_sensitive) {
            return a.compare(b);
        }
        std::size_t n = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]),
                          y = static_cast<unsigned char>(b[i]);
            if (x >= 'A' && x <= 'Z') {
                x = static_cast<unsigned char>(x + 32);
            }
            if (y >= 'A' && y <= 'Z') {
                y = static_cast<unsigned char>(y + 32);
            }
            if (x != y) {
                return x < y ? -1 : 1;
            }
        }
        return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
    }
    // Dropping the objects one by one instead of from inside each other's
    // destructors: a chain of lists holding lists would otherwise nest one
    // destructor call per link and could exhaust the C++ stack.
    ~StringList() override {
        // The queue of the outermost StringList destructor on this thread; a list destroyed while
        // it drains only hands its objects over and returns.
        static thread_local std::vector<Value>* pending = nullptr;
        if (pending) {
            for (Item& it : items) {
                if (it.obj.h) {
                    pending->push_back(std::move(it.obj));
                }
            }
            return;
        }
        std::vector<Value> queue;
        pending = &queue;
        for (Item& it : items) {
            if (it.obj.h) {
                queue.push_back(std::move(it.obj));
            }
        }
        while (!queue.empty()) {
            // The value leaves the vector before it is released, so a nested destructor pushing
            // onto queue cannot move the element being destroyed.
            Value last = std::move(queue.back());
            queue.pop_back();
            last = Value(); // may destroy a list, which queues its objects
        }
        // Cleared so the next destructor on this thread starts its own queue.
        pending = nullptr;
    }

    // Binary search of a sorted list: true when found; index is where S is or belongs.
    bool find(std::string_view s, std::size_t& index) const {
        // A lower-bound search: among equal items the index lands on the first. For a, b, b, c and
        // "b", index is 1. Needs items ordered by the same compare.
        std::size_t lo = 0, hi = items.size();
        bool found = false;
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            int c = compare(items[mid].s, s);
            if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid;
                if (c == 0) {
                    found = true;
                }
            }
        }
        index = lo;
        return found;
    }
    void sort() {
        // Stable, so items that compare equal (such as "A" and "a" when case-insensitive) keep
        // their relative order.
        std::stable_sort(items.begin(), items.end(),
                         [&](const Item& a, const Item& b) { return compare(a.s, b.s) < 0; });
    }
    std::int64_t index_of(std::string_view s) const {
        // Both paths give the first match or -1; only a sorted list uses the binary search.
        if (sorted) {
            std::size_t i;
            return find(s, i) ? static_cast<std::int64_t>(i) : -1;
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (compare(items[i].s, s) == 0) {
                return static_cast<std::int64_t>(i);
            }
        }
        return -1;
    }
    // Splits each line at its first separator; a line with none never matches. "Key=1" matches
    // "key" unless case-sensitive. Always a linear scan, even when sorted.
    std::int64_t index_of_name(std::string_view name) const {
        for (std::size_t i = 0; i < items.size(); ++i) {
            std::size_t eq = items[i].s.find(name_value_separator);
            if (eq != std::string::npos &&
                compare(std::string_view(items[i].s).substr(0, eq), name) == 0) {
                return static_cast<std::int64_t>(i);
            }
        }
        return -1;
    }
    // Every line ends with CRLF, the last too: ["a", "b"] gives "a\r\nb\r\n"; an empty list gives
    // "".
    std::string text() const {
        std::string out;
        for (const auto& it : items) {
            out += it.s;
            out += "\r\n";
        }
        return out;
    }
};

// Fails when the object's native is not a StringList, for instance a plain TObject.
StringList& list_of(Call& c) {
    auto* l = dynamic_cast<StringList*>(c.self());
    if (!l) {
        throw ScriptError(ErrorType::erNullPointerException, "Object has no string list");
    }
    return *l;
}

// allow_end admits Count as an insertion point: with three items Insert takes 0..3, while reading
// Strings takes 0..2.
void check_index(const StringList& l, std::int64_t i, bool allow_end = false) {
    std::int64_t n = static_cast<std::int64_t>(l.items.size());
    if (i < 0 || i > n || (i == n && !allow_end)) {
        throw ScriptError(ErrorType::erException,
                          "List index out of bounds (" + std::to_string(i) + ")");
    }
}

// The item count is checked before growing, so a list already at max_array refuses one more; bytes
// is the new string's length.
void check_growth(Call& c, const StringList& l, std::size_t bytes) {
    if (l.items.size() >= c.machine().limits.max_array) {
        throw ScriptError(ErrorType::erOutOfMemory, "Out of memory: list too long");
    }
    check_memory(c.machine(), bytes);
}

// On a sorted list dupIgnore returns the existing index without adding, dupError throws, and
// dupAccept inserts before the first equal item. Sorted [a, c] plus "b" gives [a, b, c] and
// returns 1. An unsorted list appends.
std::int64_t add(Call& c, StringList& l, std::string s, ObjInst* obj = nullptr) {
    check_growth(c, l, s.size());
    if (l.sorted) {
        std::size_t i;
        if (l.find(s, i)) {
            if (l.duplicates == dupIgnore) {
                return static_cast<std::int64_t>(i);
            }
            if (l.duplicates == dupError) {
                throw ScriptError(ErrorType::erException, "String list does not allow duplicates");
            }
        }
        l.items.insert(l.items.begin() + static_cast<std::ptrdiff_t>(i), Item(std::move(s), obj));
        return static_cast<std::int64_t>(i);
    }
    l.items.emplace_back(std::move(s), obj);
    return static_cast<std::int64_t>(l.items.size()) - 1;
}

void set_text(Call& c, StringList& l, std::string_view t) {
    // Replaces all lines. CR, LF or CRLF each end one line, and a final terminator adds no empty
    // line: "a\r\nb\n\nc" gives a, b, "", c. On a sorted list add may reorder or drop lines.
    l.items.clear();
    std::size_t i = 0;
    while (i < t.size()) {
        std::size_t e = i;
        while (e < t.size() && t[e] != '\r' && t[e] != '\n') {
            ++e;
        }
        add(c, l, std::string(t.substr(i, e - i)));
        if (e < t.size() && t[e] == '\r') {
            ++e;
        }
        if (e < t.size() && t[e] == '\n') {
            ++e;
        }
        i = e;
    }
}

// The items joined by the delimiter; an item holding the delimiter, the quote
// character, or (unless StrictDelimiter) a blank or control character is
// quoted with the quote character doubled inside. A list of one empty item
// gives two quote characters. CommaText is this with ',' and '"'.
std::string delimited_text(const StringList& l, char delimiter, char quote) {
    // Items "a b" and "c" give "a b" in quotes, then ",c", because the blank forces quoting;
    // "x\"y" gives "x" with the inner quote doubled, all quoted.
    std::string out;
    for (std::size_t k = 0; k < l.items.size(); ++k) {
        const std::string& s = l.items[k].s;
        bool quoted = s.empty() && l.items.size() == 1; // else an empty item is just ",,"
        for (char ch : s) {
            if (ch == delimiter || ch == quote || ch == '\0' ||
                (!l.strict_delimiter && static_cast<unsigned char>(ch) <= ' ')) {
                quoted = true;
            }
        }
        if (k) {
            out += delimiter;
        }
        if (quoted) {
            out += quote;
            for (char ch : s) {
                out += ch;
                if (ch == quote) {
                    out += quote;
                }
            }
            out += quote;
        } else {
            out += s;
        }
    }
    return out;
}

// Splits text at the delimiter into the list's items. An item may be quoted
// (a doubled quote character inside stands for one). Unless StrictDelimiter,
// blanks and control characters also end an item and are skipped around
// items. A delimiter at the end gives a last empty item.
void set_delimited_text(Call& c, StringList& l, std::string_view t, char delimiter, char quote) {
    l.items.clear();
    const bool strict = l.strict_delimiter;
    std::size_t i = 0;
    // In strict mode no character counts as blank, so only the delimiter ends an unquoted item.
    auto blank = [&](std::size_t k) { return !strict && static_cast<unsigned char>(t[k]) <= ' '; };
    auto skip_blanks = [&] {
        while (i < t.size() && blank(i)) {
            ++i;
        }
    };
    skip_blanks();
    while (i < t.size()) {
        std::string item;
        // A quote opens a quoted item only as its first character; a quote further in is kept as
        // text. An unclosed quote runs to the end of the text.
        bool quoted = t[i] == quote;
        if (quoted) {
            ++i;
            while (i < t.size()) {
                if (t[i] == quote) {
                    if (i + 1 < t.size() && t[i + 1] == quote) {
                        item += quote;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += t[i++];
            }
        }
        // Strict: what follows a closing quote belongs to the item too.
        if (!quoted || strict) {
            // "a b,c" non-strict gives a, b, c. Quoted "a" followed by b,c gives a, b, c
            // non-strict (the trailing b starts a new item) and ab, c strict.
            while (i < t.size() && t[i] != delimiter && !blank(i)) {
                item += t[i++];
            }
        }
        add(c, l, std::move(item));
        skip_blanks();
        // A final delimiter, even with blanks after it, adds one empty item: ",," gives three
        // empty items, and an empty text gives none.
        if (i < t.size() && t[i] == delimiter) {
            ++i;
            skip_blanks();
            if (i >= t.size()) {
                add(c, l, std::string());
            }
        }
    }
}

void insert(Call& c, StringList& l, std::int64_t index, std::string s, ObjInst* obj) {
    // Rejected on sorted lists because a chosen position could break the order.
    if (l.sorted) {
        throw ScriptError(ErrorType::erException, "Operation not allowed on sorted list");
    }
    check_index(l, index, true);
    check_growth(c, l, s.size());
    l.items.insert(l.items.begin() + static_cast<std::ptrdiff_t>(index), Item(std::move(s), obj));
}

// Adds the lines and objects of the list argument 0 (first emptying this one
// and taking its text settings when assigning).
void add_strings(Call& c, StringList& l, bool assign) {
    // Lines and objects are copied, and each object referenced, before the target changes.
    // l.Assign(l) and l.AddStrings(l) therefore work from the snapshot, and clearing cannot free
    // an object still to be added.
    auto* other = dynamic_cast<StringList*>(c.object(0));
    if (!other) {
        throw ScriptError(ErrorType::erNullPointerException, "Nil object");
    }
    std::vector<std::pair<std::string, ObjInst*>> copy;
    for (const Item& it : other->items) {
        copy.emplace_back(it.s, object_in(it));
    }
    std::vector<Value> keep; // the objects stay alive while they are added
    for (auto& [s, obj] : copy) {
        incref(obj);
        keep.push_back(Value::adopt(obj));
    }
    // Sorted, Duplicates and CaseSensitive of the target are kept; add still applies them to the
    // incoming lines.
    if (assign) {
        l.items.clear();
        l.delimiter = other->delimiter;
        l.quote_char = other->quote_char;
        l.strict_delimiter = other->strict_delimiter;
        l.name_value_separator = other->name_value_separator;
    }
    for (auto& [s, obj] : copy) {
        add(c, l, std::move(s), obj);
    }
}

// The reference stays valid only until the list's items change.
Item& item_at(StringList& l, std::int64_t index) {
    check_index(l, index);
    return l.items[static_cast<std::size_t>(index)];
}

} // namespace

// Anything but a StringList gives an empty vector.
std::vector<std::string> string_list_lines(const HostObject* list) {
    std::vector<std::string> out;
    if (const auto* l = dynamic_cast<const StringList*>(list)) {
        out.reserve(l->items.size());
        for (const Item& it : l->items) {
            out.push_back(it.s);
        }
    }
    return out;
}

// Items are appended directly: no length or memory checks, no sorting or duplicate rule, and every
// new line has no object. Anything but a StringList is left unchanged.
void set_string_list_lines(HostObject* list, const std::vector<std::string>& lines) {
    if (auto* l = dynamic_cast<StringList*>(list)) {
        l->items.clear();
        for (const std::string& s : lines) {
            l->items.emplace_back(s);
        }
    }
}

// Both read and write must be present, even for loading only.
const FileAccess& file_access(Call& c) {
    const FileAccess* f = c.machine().files;
    if (!f || !f->read || !f->write) {
        throw ScriptError(ErrorType::erException, "File access is not available");
    }
    return *f;
}

void register_class_library(Engine& e) {
    // The factory returns an empty pointer, so a plain TObject has no native; Create is registered
    // without a host function.
    e.add_class("TObject", "")
        .factory([] { return std::unique_ptr<HostObject>(); })
        .method("constructor Create;", nullptr)
        .method("procedure Free;", [](Call& c) { c.self_ref()->release_native(); });
    // Frees the object and empties the variable.
    e.add_function("procedure FreeAndNil(var Obj: TObject);", [](Call& c) {
        Value old = std::move(c.arg(0)); // the variable is nil before the object goes
        c.arg(0) = Value();
        // A nil variable only stays nil.
        if (auto* obj = static_cast<ObjInst*>(old.h)) {
            obj->release_native();
        }
    });
    // The names follow the order of the Duplicates enum, so the ordinal the Duplicates property
    // stores maps straight onto dupIgnore, dupAccept and dupError.
    e.add_type("TDuplicates", "(dupIgnore, dupAccept, dupError)");
    register_stream_classes(e);

    e.add_class("TStrings", "TObject")
        .method("function Add(const S: string): Integer;",
                [](Call& c) { c.result_integer(add(c, list_of(c), std::string(c.string(0)))); })
        .method("procedure Append(const S: string);",
                [](Call& c) { add(c, list_of(c), std::string(c.string(0))); })
        .method("function AddObject(const S: string; AObject: TObject): Integer;",
                [](Call& c) {
                    // The Item takes its own reference to the object.
                    c.result_integer(add(c, list_of(c), std::string(c.string(0)), c.object_ref(1)));
                })
        .method(
            "procedure Insert(Index: Integer; const S: string);",
            [](Call& c) { insert(c, list_of(c), c.integer(0), std::string(c.string(1)), nullptr); })
        .method("procedure InsertObject(Index: Integer; const S: string; AObject: TObject);",
                [](Call& c) {
                    insert(c, list_of(c), c.integer(0), std::string(c.string(1)), c.object_ref(2));
                })
        .method("function IndexOfObject(AObject: TObject): Integer;",
                [](Call& c) {
                    const StringList& l = list_of(c);
                    std::int64_t found = -1;
                    // Compares object identity and stops at the first item that holds the
                    // instance.
                    for (std::size_t i = 0; i < l.items.size() && found < 0; ++i) {
                        if (object_in(l.items[i]) == c.object_ref(0)) {
                            found = static_cast<std::int64_t>(i);
                        }
                    }
                    c.result_integer(found);
                })
        .method("procedure Delete(Index: Integer);",
                [](Call& c) {
                    StringList& l = list_of(c);
                    check_index(l, c.integer(0));
                    // Erasing destroys the Item, which releases its object reference and its
                    // memory charge.
                    l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(c.integer(0)));
                })
        .method("procedure Clear;", [](Call& c) { list_of(c).items.clear(); })
        .method("procedure Exchange(Index1, Index2: Integer);",
                [](Call& c) {
                    StringList& l = list_of(c);
                    check_index(l, c.integer(0));
                    check_index(l, c.integer(1));
                    // Whole Items are swapped, so each object travels with its line.
                    std::swap(l.items[static_cast<std::size_t>(c.integer(0))],
                              l.items[static_cast<std::size_t>(c.integer(1))]);
                })
        .method("procedure Move(CurIndex, NewIndex: Integer);",
                [](Call& c) {
                    StringList& l = list_of(c);
                    if (l.sorted) {
                        throw ScriptError(ErrorType::erException,
                                          "Operation not allowed on sorted list");
                    }
                    check_index(l, c.integer(0));
                    check_index(l, c.integer(1));
                    auto from = l.items.begin() + static_cast<std::ptrdiff_t>(c.integer(0));
                    auto to = l.items.begin() + static_cast<std::ptrdiff_t>(c.integer(1));
                    // Both rotations move one element: a, b, c, d with Move(0, 2) gives b, c, a,
                    // d; Move(3, 1) gives a, d, b, c.
                    if (from < to) {
                        std::rotate(from, from + 1, to + 1);
                    } else {
                        std::rotate(to, from, from + 1);
                    }
                })
        .method("function IndexOf(const S: string): Integer;",
                [](Call& c) { c.result_integer(list_of(c).index_of(c.string(0))); })
        .method("function IndexOfName(const Name: string): Integer;",
                [](Call& c) { c.result_integer(list_of(c).index_of_name(c.string(0))); })
        .method("procedure AddStrings(Strings: TStrings);",
                [](Call& c) { add_strings(c, list_of(c), false); })
        // The lines, their objects and the list's text settings of Source.
        .method("procedure Assign(Source: TStrings);",
                [](Call& c) { add_strings(c, list_of(c), true); })
        .method("procedure LoadFromFile(const FileName: string);",
                [](Call& c) {
                    StringList& l = list_of(c);
                    auto text = file_access(c).read(std::string(c.string(0)));
                    // An empty result from read means the file could not be read; the list stays
                    // unchanged.
                    if (!text) {
                        throw ScriptError(ErrorType::erException,
                                          "Cannot open file \"" + std::string(c.string(0)) + "\"");
                    }
                    set_text(c, l, *text);
                })
        .method("procedure SaveToFile(const FileName: string);",
                [](Call& c) {
                    StringList& l = list_of(c);
                    try {
                        // ScriptErrors pass through unchanged; other standard exceptions from the
                        // writer become a ScriptError carrying their message.
                        file_access(c).write(std::string(c.string(0)), l.text());
                    } catch (const ScriptError&) {
                        throw;
                    } catch (const std::exception& err) {
                        throw ScriptError(ErrorType::erException, err.what());
                    }
                })
        .method("procedure LoadFromStream(Stream: TStream);",
                [](Call& c) {
                    Stream& from = stream_arg(c, 0);
                    // Reads from the stream's current position to its end, subject to the run's
                    // limits.
                    std::string text = from.read(from.size() - from.position, c.machine().limits);
                    set_text(c, list_of(c), text);
                })
        .method("procedure SaveToStream(Stream: TStream);",
                [](Call& c) { stream_arg(c, 0).write(list_of(c).text(), c.machine().limits); })
        .property(
            "Count: Integer",
            [](Call& c) { c.result_integer(static_cast<std::int64_t>(list_of(c).items.size())); })
        .property(
            "Strings[Index: Integer]: string",
            [](Call& c) { c.result_string(item_at(list_of(c), c.integer(0)).s); },
            [](Call& c) {
                StringList& l = list_of(c);
                // The final true makes Strings the default property, so L[i] reads and writes it.
                if (l.sorted) {
                    throw ScriptError(ErrorType::erException,
                                      "Operation not allowed on sorted list");
                }
                item_at(l, c.integer(0)).s = std::string(c.string(1));
            },
            true)
        .property(
            "Objects[Index: Integer]: TObject",
            [](Call& c) { c.result_object(object_in(item_at(list_of(c), c.integer(0)))); },
            [](Call& c) {
                Item& it = item_at(list_of(c), c.integer(0));
                ObjInst* obj = c.object_ref(1);
                // Allowed on sorted lists because order depends only on the text; the old
                // reference is dropped when obj is reassigned.
                incref(obj);
                it.obj = Value::adopt(obj);
            })
        .property(
            "Text: string", [](Call& c) { c.result_string(list_of(c).text()); },
            [](Call& c) { set_text(c, list_of(c), c.string(0)); })
        .property(
            "CommaText: string",
            [](Call& c) { c.result_string(delimited_text(list_of(c), ',', '"')); },
            [](Call& c) { set_delimited_text(c, list_of(c), c.string(0), ',', '"'); })
        .property(
            "DelimitedText: string",
            [](Call& c) {
                const StringList& l = list_of(c);
                c.result_string(delimited_text(l, l.delimiter, l.quote_char));
            },
            [](Call& c) {
                StringList& l = list_of(c);
                set_delimited_text(c, l, c.string(0), l.delimiter, l.quote_char);
            })
        .property(
            "Delimiter: Char", [](Call& c) { c.result_integer(list_of(c).delimiter); },
            [](Call& c) { list_of(c).delimiter = static_cast<char>(c.integer(0)); })
        .property(
            "QuoteChar: Char", [](Call& c) { c.result_integer(list_of(c).quote_char); },
            [](Call& c) { list_of(c).quote_char = static_cast<char>(c.integer(0)); })
        .property(
            "StrictDelimiter: Boolean",
            [](Call& c) { c.result_boolean(list_of(c).strict_delimiter); },
            [](Call& c) { list_of(c).strict_delimiter = c.boolean(0); })
        .property(
            "NameValueSeparator: Char",
            [](Call& c) { c.result_integer(list_of(c).name_value_separator); },
            [](Call& c) { list_of(c).name_value_separator = static_cast<char>(c.integer(0)); })
        .property(
            "ValueFromIndex[Index: Integer]: string",
            [](Call& c) {
                StringList& l = list_of(c);
                const std::string& s = item_at(l, c.integer(0)).s;
                // The text after the first separator, or "" when the line has none.
                std::size_t eq = s.find(l.name_value_separator);
                c.result_string(eq == std::string::npos ? std::string() : s.substr(eq + 1));
            },
            [](Call& c) {
                StringList& l = list_of(c);
                std::string& s = item_at(l, c.integer(0)).s;
                std::size_t eq = s.find(l.name_value_separator);
                // A line without a separator loses its text: "abc" set to "x" becomes "=x".
                std::string name = eq == std::string::npos ? std::string() : s.substr(0, eq);
                s = name + l.name_value_separator + std::string(c.string(1));
            })
        .property("Names[Index: Integer]: string",
                  [](Call& c) {
                      StringList& l = list_of(c);
                      const std::string& s = item_at(l, c.integer(0)).s;
                      std::size_t eq = s.find(l.name_value_separator);
                      // Read-only: no setter is registered.
                      c.result_string(eq == std::string::npos ? std::string() : s.substr(0, eq));
                  })
        .property(
            "Values[Name: string]: string",
            [](Call& c) {
                StringList& l = list_of(c);
                std::int64_t i = l.index_of_name(c.string(0));
                if (i < 0) {
                    c.result_string({});
                    return;
                }
                const std::string& s = l.items[static_cast<std::size_t>(i)].s;
                // index_of_name matched only a line containing the separator, so find cannot
                // return npos here.
                c.result_string(s.substr(s.find(l.name_value_separator) + 1));
            },
            [](Call& c) {
                StringList& l = list_of(c);
                std::string line =
                    std::string(c.string(0)) + l.name_value_separator + std::string(c.string(1));
                // A found line is rewritten with the name as the script spelled it: Values['k'] :=
                // 'v' on "K=1" gives "k=v" when case-insensitive. A new name goes through add, so
                // sorting and Duplicates apply.
                std::int64_t i = l.index_of_name(c.string(0));
                if (i < 0) {
                    add(c, l, std::move(line));
                } else {
                    l.items[static_cast<std::size_t>(i)].s = std::move(line);
                }
            });

    e.add_class("TStringList", "TStrings")
        .factory([] { return std::make_unique<StringList>(); })
        .method("function Find(const S: string; var Index: Integer): Boolean;",
                [](Call& c) {
                    StringList& l = list_of(c);
                    std::size_t i = 0;
                    bool found;
                    if (l.sorted) {
                        // A sorted list reports the insertion point even when not found: [a, c]
                        // and "b" give False with Index 1. An unsorted list gives the first match
                        // or 0.
                        found = l.find(c.string(0), i);
                    } else {
                        std::int64_t k = l.index_of(c.string(0));
                        found = k >= 0;
                        i = found ? static_cast<std::size_t>(k) : 0;
                    }
                    c.set_integer(1, static_cast<std::int64_t>(i));
                    c.result_boolean(found);
                })
        .method("procedure Sort;", [](Call& c) { list_of(c).sort(); })
        .property(
            "Sorted: Boolean", [](Call& c) { c.result_boolean(list_of(c).sorted); },
            [](Call& c) {
                StringList& l = list_of(c);
                // Sorts only when switching on, keeping existing duplicates; switching off keeps
                // the current order.
                if (c.boolean(0) && !l.sorted) {
                    l.sort();
                }
                l.sorted = c.boolean(0);
            })
        .property(
            "Duplicates: TDuplicates", [](Call& c) { c.result_integer(list_of(c).duplicates); },
            [](Call& c) { list_of(c).duplicates = static_cast<int>(c.integer(0)); })
        .property(
            "CaseSensitive: Boolean", [](Call& c) { c.result_boolean(list_of(c).case_sensitive); },
            [](Call& c) {
                StringList& l = list_of(c);
                l.case_sensitive = c.boolean(0);
                // The comparison changed, so a sorted list is reordered to keep find valid.
                if (l.sorted) {
                    l.sort();
                }
            });
}

} // namespace dln::pascal
