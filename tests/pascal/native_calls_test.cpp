// External declarations: how the directive is read, the C shape each Pascal
// type takes, calls into the C library through libffi (values, var
// parameters, buffers, strings and doubles both ways), resolution at the
// first call, and the errors for a missing library or routine.

#include "pascal/engine.h"
#include "pascal/native/libraries.h"
#include "pascal/native/native_call.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace dln::pascal;

// Harness wraps an Engine with a Print procedure that collects output. Unless built with native
// set to false, it also installs an external binder that records in bound each ExternalRoutine it
// is handed before passing it to native::bind_native. Tests compile and run scripts through run(),
// which folds a compile failure or a failed run into the returned string. They then check the
// output, the recorded routine descriptions or the first compile message. Tests needing another
// binder build Harness(false) and install their own, and library_candidates is exercised directly
// with no engine.
struct Harness {
    Engine engine;
    std::string out;
    std::vector<ExternalRoutine> bound; // what the binder was handed
    // The callbacks capture this, so output and bindings land in this object's members. Each case
    // builds its own Harness, so out and bound start empty.
    explicit Harness(bool native = true) {
        engine.add_function("procedure Print(const S: string);", [this](Call& c) {
            out += c.string(0);
            out += '\n';
        });
        if (native) {
            // Compiling alone reaches the binder, as ParametersTakeTheShapeOfTheirType shows with
            // two entries for two declarations. Whatever bind_native returns becomes what the
            // engine invokes when the script calls the routine.
            engine.set_external_binder([this](const ExternalRoutine& r) {
                bound.push_back(r);
                return native::bind_native(r);
            });
        }
    }
    CompileResult compile(const std::string& text) { return engine.compile("main.pas", text); }
    // Runs text and answers what it printed, or the run's error.
    std::string run(const std::string& text) {
        // A compile failure yields 'compile error: ' plus the first message's text only, without
        // its position.
        CompileResult c = compile(text);
        if (!c.ok) {
            return "compile error: " + (c.messages.empty() ? "" : c.messages[0].text);
        }
        RunResult r = engine.run();
        // On failure the printed text is dropped and only 'runtime error: ' plus the message comes
        // back, so callers tell the outcomes apart by prefix.
        return r.status == RunStatus::Succeeded ? out : "runtime error: " + r.message;
    }
};

// Each case declares one C library routine and checks the values that cross the call, including a
// Cardinal result of 0 for strlen('') and an Int64 argument past 32 bits.
TEST(NativeCalls, ValuesReachTheCLibraryAndComeBack) {
    struct Case {
        const char* what;
        std::string declarations;
        std::string body;
        std::string expected;
    };
    // Worked values: frexp(8.0, E) returns 0.5 with E = 4, since 8 = 0.5 * 2^4, and modf(3.25, I)
    // returns 0.25 with I = 3. In the buffer case, D holds five 'x'. strcpy writes 'abc' and its
    // terminating zero over the first four, so Length stays 5, Ord(D[4]) is 0 and D[5] is still
    // 'x', giving '5abc0x'.
    const std::vector<Case> cases = {
        {"a string in, an unsigned out",
         "function strlen(S: PChar): Cardinal; external 'strlen@c';",
         "Print(IntToStr(strlen('hello'))); Print(IntToStr(strlen('')));", "5\n0\n"},
        {"a negative Integer", "function abs(X: Integer): Integer; external 'abs@libc.so.6';",
         "Print(IntToStr(abs(-42)));", "42\n"},
        {"an Int64 past 32 bits", "function labs(X: Int64): Int64; external 'labs@libc';",
         "Print(IntToStr(labs(-5000000000)));", "5000000000\n"},
        {"no parameters", "function getpid: Integer; external 'getpid@c';",
         "Print(IntToStr(getpid));", std::to_string(::getpid()) + "\n"},
        {"a Double", "function floor(X: Double): Double; external 'floor@m';",
         "Print(FloatToStr(floor(2.7))); Print(FloatToStr(floor(-2.5)));", "2\n-3\n"},
        {"a Single", "function sqrtf(X: Single): Single; external 'sqrtf@libm.so.6';",
         "Print(FloatToStr(sqrtf(2.25)));", "1.5\n"},
        {"a Char in and out", "function toupper(C: Char): Char; external 'toupper@c';",
         "Print(toupper('q') + toupper('7'));", "Q7\n"},
        {"a var Integer written back",
         "function frexp(X: Double; var E: Integer): Double; external 'frexp@m';",
         "var E: Integer; begin Print(FloatToStr(frexp(8.0, E)) + ' ' + IntToStr(E)); end; begin",
         "0.5 4\n"},
        {"a var Double written back",
         "function modf(X: Double; var I: Double): Double; external 'modf@m';",
         "var I: Double; begin Print(FloatToStr(modf(3.25, I)) + ' ' + FloatToStr(I)); end; begin",
         "0.25 3\n"},
        {"a PChar result copied, nil as ''",
         "function strchr(S: PChar; C: Integer): PChar; external 'strchr@c';",
         "Print(strchr('hello', Ord('l'))); Print('[' + strchr('hello', Ord('z')) + ']');",
         "llo\n[]\n"},
        {"a Pointer",
         "function strtol(S: PChar; EndP: Pointer; Base: Integer): LongInt; "
         "external 'strtol@c';",
         "Print(IntToStr(strtol('ff', 0, 16)));", "255\n"},
        {"nil as a Pointer",
         "function strtol(S: PChar; EndP: Pointer; Base: Integer): LongInt; "
         "external 'strtol@c';",
         "var P: Pointer; begin P := nil; Print(IntToStr(strtol('17', nil, 10)));\n"
         "if (P = nil) and not (nil <> P) then Print('nil'); P := 1;\n"
         "if P <> nil then Print('set'); end; begin",
         "17\nnil\nset\n"},
        // The library writes into the string it is handed, within its length.
        {"a buffer filled", "function strcpy(Dst, Src: PChar): PChar; external 'strcpy@c';",
         "var D: string; begin SetLength(D, 5); D := 'xxxxx'; strcpy(D, 'abc');\n"
         "Print(IntToStr(Length(D)) + Copy(D, 1, 3) + IntToStr(Ord(D[4])) + D[5]); end; begin",
         "5abc0x\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Harness per case keeps one case's output and bindings out of the next.
        Harness h;
        // A body that opens with `var` is a routine's: the main block calls it.
        const bool routine = c.body.starts_with("var ");
        // Routine bodies end in 'end; begin', so the appended '\n  Test;\nend.' closes the program
        // with a main block that calls Test. E.g. the frexp case becomes 'procedure Test;'
        // followed by its var, its body and 'begin Test; end.'.
        const std::string text = c.declarations + "\n" +
                                 (routine ? "procedure Test;\n" + c.body + "\n  Test;\nend.\n"
                                          : "begin\n  " + c.body + "\nend.\n");
        EXPECT_EQ(h.run(text), c.expected);
    }
}

TEST(NativeCalls, EachFormOfTheDirectiveNamesTheSameRoutine) {
    struct Case {
        std::string directive; // after the heading
        std::string symbol, library, convention;
    };
    const std::vector<Case> cases = {
        {"external 'abs@c';", "abs", "c", ""},
        {"external 'abs@c stdcall';", "abs", "c", "stdcall"},
        {"external 'abs@libc.so.6 cdecl delayload';", "abs", "libc.so.6", "cdecl"},
        {"external 'abs@c' stdcall;", "abs", "c", "stdcall"},
        {"external 'abs@c' register;", "abs", "c", "register"},
        {"stdcall; external 'c' name 'abs';", "abs", "c", "stdcall"},
        {"cdecl external 'libc';", "abs", "libc", "cdecl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.directive);
        Harness h;
        EXPECT_EQ(h.run("function abs(X: Integer): Integer; " + c.directive +
                        "\nbegin Print(IntToStr(abs(-7))); end."),
                  "7\n");
        // One declaration gives exactly one binder call, whichever form it uses.
        ASSERT_EQ(h.bound.size(), 1u);
        EXPECT_EQ(h.bound[0].name, "abs");
        EXPECT_EQ(h.bound[0].symbol, c.symbol);
        EXPECT_EQ(h.bound[0].library, c.library);
        EXPECT_EQ(h.bound[0].convention, c.convention);
    }
}

// The binder only records and returns an empty HostFunction, since the script is compiled but
// never run. Against the list: Boolean and Char both map to UInt8, PChar and string both to
// String, and Single to Float. The var and out parameters are by_ref with their base type, while a
// const string goes by value as String.
TEST(NativeCalls, ParametersTakeTheShapeOfTheirType) {
    Harness h(false);
    std::vector<ExternalRoutine> seen;
    h.engine.set_external_binder([&](const ExternalRoutine& r) {
        seen.push_back(r);
        return HostFunction();
    });
    ASSERT_TRUE(h.compile("function F(A: Byte; B: ShortInt; C: Word; D: SmallInt; E: Integer;\n"
                          "  F: Cardinal; G: Int64; H: Pointer; I: Boolean; J: Char; K: PChar;\n"
                          "  L: string; M: Double; N: Single; var O: Integer; out P: Double;\n"
                          "  const Q: string): Pointer; external 'f@x';\n"
                          "procedure G; external 'g@x';\nbegin end.")
                    .ok);
    ASSERT_EQ(seen.size(), 2u);
    using T = NativeType;
    std::vector<T> types;
    std::vector<bool> refs;
    for (const NativeParam& p : seen[0].params) {
        types.push_back(p.type);
        refs.push_back(p.by_ref);
    }
    EXPECT_EQ(types, (std::vector<T>{T::UInt8, T::Int8, T::UInt16, T::Int16, T::Int32, T::UInt32,
                                     T::Int64, T::Pointer, T::UInt8, T::UInt8, T::String, T::String,
                                     T::Double, T::Float, T::Int32, T::Double, T::String}));
    EXPECT_EQ(refs,
              (std::vector<bool>{false, false, false, false, false, false, false, false, false,
                                 false, false, false, false, false, true, true, false}));
    EXPECT_EQ(seen[0].result, T::Pointer);
    EXPECT_EQ(seen[1].result, T::Void);
    EXPECT_TRUE(seen[1].params.empty());
}

TEST(NativeCalls, DeclarationsNoLibraryCallTakesAreCompileErrors) {
    struct Case {
        std::string text;
        std::string error; // part of the message
    };
    const std::vector<Case> cases = {
        {"function F(L: TStringList): Integer; external 'f@c';",
         "Parameter 'L' is a TStringList, which no library routine takes"},
        {"type R = record A: Integer; end;\nprocedure F(X: R); external 'f@c';",
         "Parameter 'X' is a"},
        {"function F: Variant; external 'f@c';", "The result is a Variant"},
        {"procedure F(var S: string); external 'f@c';", "Parameter 'S' is a var string"},
        {"procedure F; external 'f@c fastcall';", "Unknown word 'fastcall'"},
        {"procedure F; external '@c';", "names no routine"},
        {"procedure F; external 'f@';", "names no library"},
        {"procedure F; external f;", "String expected"},
        {"procedure F; stdcall; begin end;", "'external' expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Harness h;
        CompileResult r = h.compile(c.text + "\nbegin end.");
        ASSERT_FALSE(r.ok);
        ASSERT_FALSE(r.messages.empty());
        EXPECT_NE(r.messages[0].text.find(c.error), std::string::npos) << r.messages[0].text;
        // At the routine's heading, the last line.
        EXPECT_EQ(r.messages[0].line, 1 + std::count(c.text.begin(), c.text.end(), '\n'));
    }
}

// Nothing is loaded while a script compiles or until a routine is called; a
// library or routine that is not there is an error naming both, which the
// script may catch.
TEST(NativeCalls, MissingLibrariesAndRoutinesAreErrorsOfTheirFirstCall) {
    const std::string declarations =
        "procedure NoLib; external 'dln_nothing@dln_no_such_library';\n"
        "procedure NoRoutine; external 'dln_no_such_routine@c';\n";
    Harness h;
    // Declaring both routines without calling them must still compile and run, since neither is
    // resolved before its first call.
    EXPECT_EQ(h.run(declarations + "begin Print('not called'); end."), "not called\n");
    struct Case {
        const char* call;
        std::vector<std::string> named;
    };
    const std::vector<Case> cases = {
        {"NoLib",
         {"Library 'dln_no_such_library'", "routine 'dln_nothing'", "not found",
          "libdln_no_such_library.so"}},
        {"NoRoutine", {"Routine 'dln_no_such_routine'", "library 'c'", "not found", "libc.so"}},
    };
    // Each call runs twice. When caught, ExceptionParam holds the message and execution must carry
    // on to print 'on'. When uncaught, the run must fail with a message containing at least the
    // first expected part.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Harness caught;
        const std::string message =
            caught.run(declarations + "begin\n  try\n    " + c.call +
                       ";\n  except\n    Print(ExceptionParam);\n  end;\n  Print('on');\nend.");
        for (const std::string& part : c.named) {
            EXPECT_NE(message.find(part), std::string::npos) << message;
        }
        EXPECT_TRUE(message.ends_with("\non\n")) << message;
        Harness uncaught;
        const std::string failed = uncaught.run(declarations + "begin\n  " + c.call + ";\nend.");
        EXPECT_TRUE(failed.starts_with("runtime error: ")) << failed;
        EXPECT_NE(failed.find(c.named[0]), std::string::npos) << failed;
    }
}

// With Harness(false) no binder is installed, yet the external declaration still compiles. Calling
// it raises an error the script can catch, naming both the routine and the library.
TEST(NativeCalls, WithoutABinderExternalsCompileAndAreNotOffered) {
    Harness h(false);
    EXPECT_EQ(h.run("function getpid: Integer; external 'getpid@c';\n"
                    "begin\n  try getpid; except Print(ExceptionParam); end;\nend."),
              "Calls into libraries are not offered here: 'getpid' in 'c'\n");
}

// library_candidates keeps a name that has a path or a '.so' suffix as given, and otherwise tries
// lib<name>.so before <name>.so. When a versioned file such as libc.so.6 is present, the list ends
// with its path. E.g. 'c' begins libc.so, c.so and ends in a path ending /libc.so.6. An empty name
// yields no candidates.
TEST(NativeCalls, LibraryNamesAreFoundTheWayLinuxNamesThem) {
    struct Case {
        std::string name;
        std::vector<std::string> first; // the first candidates, in order
        std::string last_ends_with;     // the versioned file found; "" when none is
    };
    const std::vector<Case> cases = {
        {"libc.so.6", {"libc.so.6"}, "libc.so.6"},
        {"/opt/mod/libhelper.so", {"/opt/mod/libhelper.so"}, "/opt/mod/libhelper.so"},
        {"./helper", {"./helper"}, "./helper"},
        {"c", {"libc.so", "c.so"}, "/libc.so.6"},
        {"libc", {"libc.so"}, "/libc.so.6"},
        {"m", {"libm.so", "m.so"}, "/libm.so.6"},
        {"dln_no_such_library",
         {"libdln_no_such_library.so", "dln_no_such_library.so"},
         "dln_no_such_library.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> got = native::library_candidates(c.name);
        ASSERT_GE(got.size(), c.first.size());
        // Only the leading candidates are pinned; entries between them and the last one may vary
        // by system.
        EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + c.first.size()), c.first);
        EXPECT_TRUE(got.back().ends_with(c.last_ends_with)) << got.back();
    }
    EXPECT_TRUE(native::library_candidates("").empty());
}

} // namespace
