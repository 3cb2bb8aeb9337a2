#pragma once
// The host API of the script engine. A host registers types, functions,
// classes and variables by their Pascal declaration text and binds C++ code to
// them; it then compiles a script and runs it. The standard library is
// registered through this same API (runtime_lib.cpp, classes_lib.cpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dln::pascal {

struct Value;
struct Machine;
struct Program;
struct ClassInfo;
struct Signature;
struct ObjInst;
class Registry;

// The engine's exception kinds, in the order scripts know them.
enum class ErrorType {
    erNoError,
    erCannotImport,
    erInvalidType,
    ErInternalError,
    erInvalidHeader,
    erInvalidOpcode,
    erInvalidOpcodeParameter,
    erNoMainProc,
    erOutOfGlobalVarsRange,
    erOutOfProcRange,
    ErOutOfRange,
    erOutOfStackRange,
    ErTypeMismatch,
    erUnexpectedEof,
    erVersionError,
    ErDivideByZero,
    ErMathError,
    erCouldNotCallProc,
    erOutofRecordRange,
    erOutOfMemory,
    erException,
    erNullPointerException,
    erNullVariantError,
    erInterfaceNotSupported,
    erCustomError,
};

// The text ExceptionToString gives for an error of this kind.
std::string error_text(ErrorType type, std::string_view param);

struct SourcePos {
    int file = -1; // index into the program's file list; -1: unknown
    int line = 0;
    int col = 0;
};

struct StackEntry {
    std::string function; // "" for the main block
    std::string file;
    int line = 0;
    int col = 0;
};

// A script error: raised by the machine, by the runtime library, or by a host
// function (throw ScriptError(...)); scripts catch it with try..except.
class ScriptError : public std::exception {
public:
    ScriptError(ErrorType type, std::string param) : type_(type), param_(std::move(param)) {}
    // The silent abort: an error a script may catch, that a host reports quietly.
    static ScriptError of_class(const char* class_name, ErrorType type, std::string param) {
        ScriptError e(type, std::move(param));
        e.class_name = class_name;
        return e;
    }
    static ScriptError abort() {
        ScriptError e(ErrorType::erException, "Operation aborted");
        e.silent_ = true;
        return e;
    }
    ErrorType type() const { return type_; }
    const std::string& param() const { return param_; }
    bool silent() const { return silent_; }
    const char* what() const noexcept override { return param_.c_str(); }

    SourcePos pos;
    std::vector<StackEntry> stack; // innermost call first
    bool located = false;
    // The class of the exception object a script raised; nullptr: the class
    // named by class_name, else the one standing for its type (EDivByZero...).
    const ClassInfo* error_class = nullptr;
    // The exception class a handler sees for a run-time error whose type alone
    // does not tell it ("EConvertError" for a failed conversion).
    const char* class_name = nullptr;

private:
    ErrorType type_;
    std::string param_;
    bool silent_ = false;
};

// Native state behind a script object (a string list, later a form).
class HostObject {
public:
    virtual ~HostObject() = default;
};

// A counted reference to a script object, for host state that keeps one (a
// control's Items or Font). An empty reference is nil.
class ObjectRef {
public:
    ObjectRef() = default;
    explicit ObjectRef(ObjInst* obj); // takes a reference of its own
    ObjectRef(const ObjectRef& o) : ObjectRef(o.obj_) {}
    ObjectRef(ObjectRef&& o) noexcept : obj_(o.obj_) { o.obj_ = nullptr; }
    ObjectRef& operator=(ObjectRef o) noexcept {
        std::swap(obj_, o.obj_);
        return *this;
    }
    ~ObjectRef();
    ObjInst* get() const { return obj_; }
    // The native state; nullptr for nil or a freed object.
    HostObject* native() const;
    // A value holding its own reference (an object argument of call_routine).
    Value value() const;

private:
    ObjInst* obj_ = nullptr;
};

class Call;
// Waits as the script's Sleep does: in short slices, ending early when the
// run is stopped, the host's pulse hook heard meanwhile; counted against the
// run's Sleep limit.
void script_sleep(Call& c, std::uint64_t ms);

// The lines of a TStrings object, and setting them (a control's Items).
// Anything that is no string list has no lines and ignores the setting.
std::vector<std::string> string_list_lines(const HostObject* list);
void set_string_list_lines(HostObject* list, const std::vector<std::string>& lines);

// What a host function sees of one call: typed arguments, `var` arguments it
// may write back, the result, and for methods the object.
class Call {
public:
    Call(Machine* m, const Signature* sig, Value* args, Value* result, ObjInst* self)
        : m_(m), sig_(sig), args_(args), result_(result), self_(self) {}

    int count() const;
    std::int64_t integer(int i) const; // every ordinal: integers, Char, enums, Boolean
    bool boolean(int i) const { return integer(i) != 0; }
    double real(int i) const;
    std::string_view string(int i) const;
    std::uint64_t set(int i) const { return static_cast<std::uint64_t>(integer(i)); }
    HostObject* object(int i) const; // nullptr for nil
    ObjInst* object_ref(int i) const;
    Value& arg(int i) const; // the argument's slot (dereferenced for var)

    void set_integer(int i, std::int64_t v) const; // var arguments
    void set_string(int i, std::string v) const;
    void set_real(int i, double v) const;
    // Writes bytes into the string argument i where it lies, as a library
    // writes into a buffer it is handed: at most the string's length, seen by
    // every holder of that string (SetLength(S, 256) before the call makes the
    // room). Answers how many bytes were written.
    std::size_t fill_string(int i, std::string_view bytes) const;

    void result_integer(std::int64_t v) const;
    void result_boolean(bool v) const { result_integer(v ? 1 : 0); }
    void result_real(double v) const;
    void result_string(std::string v) const;
    void result_object(ObjInst* obj) const;
    Value& result() const { return *result_; }

    HostObject* self() const; // methods and properties
    // A new object of a host class (see ClassBuilder::info), created the way
    // the script's own `TStringList.Create` creates one.
    ObjectRef new_object(const ClassInfo* cls) const;
    ObjInst* self_ref() const { return self_; }
    Machine& machine() const { return *m_; }

private:
    Machine* m_;
    const Signature* sig_;
    Value* args_;
    Value* result_;
    ObjInst* self_;
};

using HostFunction = std::function<void(Call&)>;
// Makes the native state of a new object of a host class.
using HostFactory = std::function<std::unique_ptr<HostObject>()>;

// The C shape of a parameter or result of a routine a script declares
// `external`: what a call into a shared library passes. Strings are char*
// (NUL-terminated); Pointer is an address held in a 64-bit integer.
enum class NativeType {
    Void,
    Int8,
    UInt8,
    Int16,
    UInt16,
    Int32,
    UInt32,
    Int64,
    Pointer,
    Float,
    Double,
    String
};

struct NativeParam {
    std::string name;
    NativeType type = NativeType::Int32;
    bool by_ref = false; // var/out: the address of a value of that type
};

// A routine a script declares `external 'name@library'` (or `external
// 'library' name 'sym'`): where it lives and its C shape. Nothing is loaded
// when it is declared; the host's binder decides what a call does.
struct ExternalRoutine {
    std::string name;       // as the script calls it
    std::string symbol;     // in the library
    std::string library;    // as the script wrote it
    std::string convention; // "stdcall", "cdecl", "register", ... or ""
    std::vector<NativeParam> params;
    NativeType result = NativeType::Void;
};

// The C shape of a routine declared by text with the built-in types only
// ("function GetTickCount: Cardinal;"), for a host's own table of library
// routines it answers. Throws DeclarationError for a type no library call
// takes.
ExternalRoutine describe_external(std::string_view declaration);

// Whether a routine declared in a script matches one a host describes: the
// same number of parameters, each passed the same way (an integer of any
// width, a real, a string, by reference or not), and a result of the same
// kind.
bool same_native_shape(const ExternalRoutine& a, const ExternalRoutine& b);

// What a host makes of a script's external declaration: the function its
// calls run. Called while the script compiles, so it loads nothing; it throws
// DeclarationError to refuse the declaration (a compile error at it).
using ExternalBinder = std::function<HostFunction(const ExternalRoutine&)>;

class DeclarationError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Registers the members of one host class, each by its declaration text.
class ClassBuilder {
public:
    ClassBuilder(Registry* reg, ClassInfo* cls) : reg_(reg), cls_(cls) {}
    // "function Add(const S: string): Integer;", "constructor Create;"
    ClassBuilder& method(std::string_view declaration, HostFunction fn);
    // "Count: Integer", "Strings[Index: Integer]: string"; a null setter makes
    // it read-only.
    ClassBuilder& property(std::string_view declaration, HostFunction getter,
                           HostFunction setter = nullptr, bool is_default = false);
    ClassBuilder& factory(HostFactory make);
    // The class, for Call::new_object.
    const ClassInfo* info() const { return cls_; }

private:
    Registry* reg_;
    ClassInfo* cls_;
};

struct Message {
    std::string file;
    int line = 0;
    int col = 0;
    std::string text;
};

struct CompileResult {
    bool ok = false;
    std::vector<Message> messages;
};

enum class RunStatus { Succeeded, Failed, Stopped };

struct RunResult {
    RunStatus status = RunStatus::Succeeded;
    ErrorType error_type = ErrorType::erNoError;
    std::string error_param;
    std::string message; // error_text(error_type, error_param)
    bool silent = false; // the silent abort error escaped
    std::string file;
    int line = 0;
    int col = 0;
    std::vector<StackEntry> call_stack;
};

struct IncludeFile {
    std::string name; // shown in messages
    std::string text;
};
// Answers the text of an include directive's file, or nullopt when it cannot
// be opened (the compilation then fails). A resolver that refuses a file for
// a reason of its own throws IncludeRefused: its text becomes the error at
// the directive.
using IncludeResolver =
    std::function<std::optional<IncludeFile>(const std::string& name, const std::string& from)>;
class IncludeRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Limits {
    std::uint64_t max_steps = 0;         // statements and loop turns per run; 0: unlimited
    int max_call_depth = 100000;         // nested script calls (the stack is watched too)
    std::size_t max_string = 256u << 20; // bytes in one string
    std::size_t max_array = 16u << 20;   // elements in one array
    std::uint64_t max_sleep_ms = 0;      // Sleep time per run; 0: unlimited
    // Bytes all strings and dynamic arrays of the run may hold together; 0:
    // unlimited. Growing past it is an erOutOfMemory error.
    std::size_t max_memory = 0;
};

// A file a script opened as a stream (TFileStream): reads and writes at byte
// offsets, straight through to the file. Failures throw std::exception.
class FileHandle {
public:
    virtual ~FileHandle() = default;
    // Up to count bytes from offset; fewer at the end of the file.
    virtual std::string read(std::int64_t offset, std::size_t count) = 0;
    // Writes data at offset; a file shorter than offset grows with zero bytes.
    virtual void write(std::int64_t offset, std::string_view data) = 0;
    virtual std::int64_t size() = 0;
    virtual void resize(std::int64_t size) = 0;
};

// Create: a new empty file (an existing one is emptied), open for reading and
// writing; the others open an existing file.
enum class OpenMode { Create, Read, Write, ReadWrite };

enum class PathKind { None, File, Folder };

// How scripts reach files (TStringList.LoadFromFile / SaveToFile, streams).
// The engine knows no file system of its own; without this, file access is an
// error.
struct FileAccess {
    // nullopt when the file cannot be read
    std::function<std::optional<std::string>(const std::string& path)> read;
    // throws std::exception on failure
    std::function<void(const std::string& path, const std::string& data)> write;
    // Optional (file streams): throws std::exception when the file cannot be
    // opened in that mode.
    std::function<std::unique_ptr<FileHandle>(const std::string& path, OpenMode mode)> open;
    // Optional (FileExists, DirectoryExists): what a path names; None when
    // nothing is there or it cannot be seen.
    std::function<PathKind(const std::string& path)> kind;
};

class Engine {
public:
    // An engine with the standard library registered.
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // "(pcfOverwrite, pcfDeleteAfterInstall)", "set of PCopyFlags", "Integer".
    void add_type(std::string_view name, std::string_view declaration);
    // "function tCopyFile (const FromFile, ToFile: string): boolean;"; a null
    // fn declares without binding (compiles; raises when called).
    void add_function(std::string_view declaration, HostFunction fn);
    // A global variable of a registered type (class types: bound with bind_object).
    void add_variable(std::string_view name, std::string_view type_name);
    ClassBuilder add_class(std::string_view name, std::string_view parent = "TObject");
    bool has_class(std::string_view name) const;
    // Constants: "erCustomError" style names are registered by the library.
    void add_constant(std::string_view name, std::int64_t value, std::string_view type_name);

    // What calls of the script's external routines do; without a binder they
    // compile and raise "not offered" when called.
    void set_external_binder(ExternalBinder binder);
    void set_include_resolver(IncludeResolver resolver);
    void define(std::string_view symbol); // for {$IFDEF}
    void set_limits(const Limits& limits);
    void set_file_access(FileAccess access);
    const Limits& limits() const;

    CompileResult compile(std::string_view file_name, std::string_view text);
    bool compiled() const;

    // The object a class-typed variable holds during runs (not owned).
    void bind_object(std::string_view variable, HostObject* object);

    void set_line_hook(std::function<void(const std::string& file, int line)> hook);
    void set_run_hooks(std::function<void()> before, std::function<void()> after);
    // Called regularly while a script runs, on the run's thread: every
    // kPulseTicks statements or loop turns (also on one line: a line hook
    // hears only new lines) and every few milliseconds while the script waits
    // in Sleep. It may call stop(); a host on that thread keeps its window
    // alive here.
    void set_pulse_hook(std::function<void()> hook);
    static constexpr unsigned kPulseTicks = 1024;
    RunResult run();
    // Calls the script routine a procedural value holds (an event handler)
    // while a run is on, from a host function or a hook of that run. The
    // arguments fill the routine's parameters in order; a var parameter gets
    // Value::address of the host's slot. Script errors and a stop propagate as
    // from any script code: a host that dispatches window events catches them
    // (catch (...)) and rethrows them where the script called it.
    void call_routine(std::int64_t routine, std::vector<Value>& args);
    bool running() const { return running_ != nullptr; }
    // Stops the current run after the current call; the run counts as stopped.
    void stop();

    // The compiled form, for debugging.
    std::string dump() const;

private:
    std::unique_ptr<Registry> reg_;
    std::unique_ptr<Program> prog_;
    IncludeResolver resolver_;
    std::vector<std::string> defines_;
    std::vector<std::pair<std::string, HostObject*>> bound_;
    std::function<void(const std::string&, int)> line_hook_;
    std::function<void()> pulse_hook_;
    std::function<void()> before_, after_;
    Limits limits_;
    FileAccess files_;
    Machine* running_ = nullptr;
};

} // namespace dln::pascal
