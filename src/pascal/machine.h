#pragma once
// The machine: state of one run (globals, call stack, current exception, hooks,
// limits) and the helpers compiled nodes use to raise run-time errors.

#include "pascal/types.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace dln::pascal {

struct Stmt;
struct Node;

// Unwinds a stopped run; not a ScriptError, so no handler or finally sees it.
struct StopSignal {};

// Lives on the C++ stack of the call it describes.
struct CallRecord {
    const FuncInfo* fn;
    SourcePos call_pos;
    const CallRecord* outer;
};

struct CurrentException {
    ErrorType type = ErrorType::erNoError;
    std::string param;
    SourcePos pos;
    const ClassInfo* cls = nullptr;   // see ScriptError::error_class
    const char* class_name = nullptr; // see ScriptError::class_name
};

struct Program {
    std::vector<std::string> files;
    std::deque<Type> types;
    std::deque<FuncInfo> funcs;
    std::deque<HostFunc> externals;           // routines declared `external`
    std::vector<std::unique_ptr<Node>> nodes; // every compiled node
    Stmt* main = nullptr;
    std::vector<Stmt*> global_init_code; // initialised globals
    int global_count = 0;
    std::vector<std::pair<int, Type*>> global_inits;
    std::vector<std::pair<int, std::string>> host_vars; // slot, lower-case name
};

struct Machine {
    Program* prog = nullptr;
    Limits limits;
    const FileAccess* files = nullptr;
    std::vector<Value> globals;
    const CallRecord* calls = nullptr; // innermost script call
    CurrentException exc;
    int depth = 0;
    const char* stack_limit = nullptr; // lowest address the C++ stack may reach
    bool checks = false;               // a hook or a step limit is active
    // Set by Engine::stop(), which a host may call from another thread while a
    // script waits (Sleep); `checks` is set first so the next statement sees it.
    std::atomic<bool> stop_requested{false};
    std::uint64_t steps = 0;
    std::uint64_t slept_ms = 0; // Sleep time so far, against limits.max_sleep_ms
    int last_line = -1, last_file = -1;
    std::function<void(const std::string&, int)> line_hook;
    std::function<void()> pulse_hook; // see Engine::set_pulse_hook
    unsigned pulse_ticks = 0;
    LiveObjects objects; // every object the run created

    // Called before each statement when `checks` is set.
    void slow_tick(const SourcePos& pos);
    void enter_call(const SourcePos& pos); // depth and stack checks
    std::vector<StackEntry> snapshot(const SourcePos& pos) const;
};

// A new object of cls with the native state its nearest factory makes; the
// run keeps track of it (m may be null while folding constants).
Value new_object(Machine* m, ClassInfo* cls);
[[noreturn]] void raise_error(Machine* m, ErrorType type, std::string param, const SourcePos& pos,
                              const char* class_name = nullptr);
// Raises erOutOfMemory when the run's strings and arrays would pass its
// memory limit by growing `more` bytes (m may be null while folding constants).
void check_memory(Machine* m, std::size_t more, const SourcePos& pos);
// The same for host functions: throws the error for the call to locate.
void check_memory(const Machine& m, std::size_t more);
// Gives a host's error a position and a call stack if it has none.
void locate(Machine* m, ScriptError& e, const SourcePos& pos);

// Runs the script routine fn with args filling its parameters (var ones as
// addresses), for a host calling back into the script (Engine::call_routine).
void call_routine(Machine& m, const FuncInfo* fn, std::vector<Value>& args);

struct Frame {
    Value* locals;
    Value* globals;
    Machine* m;
};

} // namespace dln::pascal
