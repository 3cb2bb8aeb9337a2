// The host interface: registration by declaration text, typed arguments and
// results, var arguments, errors a script can catch, stopping a run, the line
// and run events, compile messages and limits.

#include "pascal/engine.h"
#include "pascal/value.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <thread>

namespace {

using namespace dln::pascal;

// Each test gets a fresh engine with Print registered. Print appends its string and a newline to
// out, so a script's output can be compared as one string.
struct Harness {
    Engine engine;
    std::string out;
    Harness() {
        engine.add_function("procedure Print(const S: string);", [this](Call& c) {
            out += c.string(0);
            out += '\n';
        });
    }
    // Every script compiles under the name "main.pas", which the line hook, error positions and
    // include resolver tests below expect.
    CompileResult compile(const std::string& text) { return engine.compile("main.pas", text); }
    // Uses EXPECT rather than ASSERT for the compile result, so a failed compile is reported with
    // its first message and run is still called.
    RunResult run(const std::string& text) {
        CompileResult c = compile(text);
        EXPECT_TRUE(c.ok) << (c.messages.empty() ? "" : c.messages[0].text);
        return engine.run();
    }
};

// The enum gives ordinals 0 to 3, and a set reaches the host as a mask with bit n set for ordinal
// n.
TEST(HostApi, SetsReachTheHostAsBitMasksAndEnumsAsOrdinals) {
    Harness h;
    h.engine.add_type("PCopyFlags",
                      "(pcfOverwrite, pcfDeleteAfterInstall, pcfDontBackUp, pcfDontRegister)");
    h.engine.add_type("TCopyFlags", "set of PCopyFlags");
    std::vector<std::uint64_t> masks;
    h.engine.add_function(
        "function tCopyFileEx (const FromFile, ToFile: string; const Flags: TCopyFlags): boolean;",
        [&](Call& c) {
            // Traced: [pcfOverwrite, pcfDontRegister] is 1 + 8 = 9, [] is 0, and
            // [pcfDeleteAfterInstall, pcfDontBackUp] is 2 + 4 = 6. The result is true only when
            // FromFile is 'a'. So the first call prints 't', the second prints 'f', and the third
            // call's result is dropped.
            masks.push_back(c.set(2));
            c.result_boolean(c.string(0) == "a");
        });
    RunResult r =
        h.run("begin\n"
              "  if tCopyFileEx('a', 'b', [pcfOverwrite, pcfDontRegister]) then Print('t');\n"
              "  if not tCopyFileEx('x', 'b', []) then Print('f');\n"
              "  tCopyFileEx('a', 'b', [pcfDeleteAfterInstall, pcfDontBackUp]);\n"
              "end.");
    EXPECT_EQ(r.status, RunStatus::Succeeded);
    EXPECT_EQ(masks, (std::vector<std::uint64_t>{9, 0, 6}));
    EXPECT_EQ(h.out, "t\nf\n");
}

// Event handlers: the host keeps the routine a procedural value holds and
// calls it back later, with an object, a var argument, or wrong arguments.
TEST(HostApi, HostsCallBackTheRoutinesScriptsGaveThem) {
    Harness h;
    h.engine.add_type("TCheckEvent", "procedure(Sender: TObject; var Ok: Boolean) of object");
    // The procedural value reaches the host as an integer. The test keeps it and later hands it to
    // call_routine, which is how a host calls the script's routine after the call that passed it
    // has returned.
    std::int64_t handler = 0;
    h.engine.add_function("procedure SetHandler(H: TCheckEvent);",
                          [&](Call& c) { handler = c.integer(0); });
    std::vector<bool> answers;
    h.engine.add_function("procedure Fire(Sender: TObject);", [&](Call& c) {
        // ok starts at 0 and is passed by address for the var Ok parameter, so the routine's
        // assignment lands here. Check sets it true because the list it receives holds one item.
        Value ok = Value::integer(0);
        std::vector<Value> args;
        args.push_back(ObjectRef(c.object_ref(0)).value());
        args.push_back(Value::address(&ok));
        h.engine.call_routine(handler, args);
        answers.push_back(ok.i != 0);
        std::vector<Value> wrong; // a routine gets exactly its parameters
        // Calling with no arguments raises an error out of call_routine, through Fire and into the
        // script, whose except block prints "Could not call proc". answers therefore holds only
        // the first call's result.
        h.engine.call_routine(handler, wrong);
    });
    RunResult r = h.run(R"(
var L: TStringList;
procedure Check(Sender: TObject; var Ok: Boolean);
begin
  Ok := TStringList(Sender).Count = 1;
  Print('checked ' + TStringList(Sender)[0]);
end;
begin
  L := TStringList.Create;
  L.Add('one');
  SetHandler(@Check);
  try
    Fire(L);
  except
    Print(ExceptionToString(ExceptionType, ExceptionParam));
  end;
end.
)");
    EXPECT_EQ(r.status, RunStatus::Succeeded) << r.message;
    EXPECT_EQ(answers, std::vector<bool>{true});
    EXPECT_EQ(h.out, "checked one\nCould not call proc\n");
    std::vector<Value> none;
    EXPECT_THROW(h.engine.call_routine(handler, none), ScriptError); // no run on
}

TEST(HostApi, SetsPastSixtyFourValuesStayInsideScripts) {
    Harness h;
    h.engine.add_type("TChars", "set of Char");
    h.engine.add_type("PFlag", "(pfA, pfB)");
    h.engine.add_type("TFlags", "set of PFlag");
    // The host sees sets as 64-bit masks: a bigger set must not cross, in any direction.
    const char* refused[] = {
        "procedure P(const S: TChars);",
        "procedure P(var S: TChars);",
        "function F: TChars;",
    };
    // Each declaration that would move a TChars between script and host, whether as a value, a var
    // or a result, is refused when it is registered.
    for (const char* decl : refused) {
        EXPECT_THROW(h.engine.add_function(decl, nullptr), DeclarationError) << decl;
    }
    try {
        // The error message names the offending parameter and its type, which the find below
        // checks.
        h.engine.add_function("procedure P(N: Integer; const Letters: TChars);", nullptr);
        ADD_FAILURE() << "accepted";
    } catch (const DeclarationError& e) {
        EXPECT_NE(std::string(e.what()).find("parameter 'Letters' is a TChars"), std::string::npos)
            << e.what();
    }
    ClassBuilder cls = h.engine.add_class("TThing");
    // The same rule covers class method parameters, property types, index parameters of array
    // properties and constant types.
    EXPECT_THROW(cls.method("procedure Mark(S: TChars);", nullptr), DeclarationError);
    EXPECT_THROW(cls.property("Letters: TChars", nullptr), DeclarationError);
    EXPECT_THROW(cls.property("Flags[C: TChars]: Integer", nullptr), DeclarationError);
    EXPECT_THROW(h.engine.add_constant("Vowels", 5, "TChars"), DeclarationError);

    // Small sets still cross; the big type itself is fine inside scripts.
    std::uint64_t mask = 0;
    // pfB has ordinal 1, so Take([pfB]) gives mask 2.
    h.engine.add_function("procedure Take(const F: TFlags);", [&](Call& c) { mask = c.set(0); });
    // The script still declares and uses a TChars of its own: ['a'..'c'] contains 'b', so 'b' is
    // printed.
    RunResult r = h.run("var a: TChars; begin a := ['a'..'c']; if 'b' in a then Print('b');\n"
                        "Take([pfB]); end.");
    EXPECT_EQ(r.status, RunStatus::Succeeded) << r.message;
    EXPECT_EQ(h.out, "b\n");
    EXPECT_EQ(mask, 2u);
}

TEST(HostApi, VarArgumentsAreWrittenBackAndResultsAreTyped) {
    Harness h;
    h.engine.add_function(
        "procedure Split(const S: string; var Head: string; out N: Integer; var B: Byte);",
        [](Call& c) {
            // Head gets the first two characters, N gets the length, and B gets 300 stored into a
            // Byte.
            c.set_string(1, std::string(c.string(0).substr(0, 2)));
            c.set_integer(2, static_cast<std::int64_t>(c.string(0).size()));
            c.set_integer(3, 300); // wraps to the Byte
        });
    h.engine.add_function("function Half(X: Double): Double;",
                          [](Call& c) { c.result_real(c.real(0) / 2); });
    RunResult r = h.run("var h: string; n: Integer; b: Byte;\n"
                        "begin Split('hello', h, n, b); Print(h + IntToStr(n) + IntToStr(b));\n"
                        "Print(FloatToStr(Half(3))); end.");
    EXPECT_EQ(r.status, RunStatus::Succeeded);
    // Traced: Split('hello') gives h = 'he', n = 5 and b = 300 - 256 = 44, printed together as
    // "he544". Half(3) passes the Integer 3 as a Double and prints 1.5.
    EXPECT_EQ(h.out, "he544\n1.5\n");
}

TEST(HostApi, HostErrorsCanBeCaughtOrFailTheRunWithPositionAndStack) {
    Harness h;
    // Kind 0 throws a script error with a custom message, kind 1 aborts, and any other kind throws
    // a plain C++ exception.
    h.engine.add_function("procedure Boom(const Kind: Integer);", [](Call& c) {
        if (c.integer(0) == 0) {
            throw ScriptError(ErrorType::erCustomError, "custom");
        }
        if (c.integer(0) == 1) {
            throw ScriptError::abort();
        }
        throw std::runtime_error("plain C++ error");
    });
    RunResult r = h.run("procedure P;\nbegin\n  Boom(2);\nend;\n"
                        "begin\n"
                        "  try Boom(0) except Print(ExceptionParam) end;\n"
                        "  try Boom(1) except Print(GetExceptionMessage) end;\n"
                        "  P;\n"
                        "end.");
    // ExceptionParam gives the custom error's text. The abort is caught like any exception, and
    // its message reads "Exception: Operation aborted".
    EXPECT_EQ(h.out, "custom\nException: Operation aborted\n");
    EXPECT_EQ(r.status, RunStatus::Failed);
    // The C++ exception becomes erException, with its what() text after "Exception: ", positioned
    // at the Boom(2) call.
    EXPECT_EQ(r.error_type, ErrorType::erException);
    EXPECT_EQ(r.message, "Exception: plain C++ error");
    EXPECT_EQ(r.file, "main.pas");
    EXPECT_EQ(r.line, 3);
    EXPECT_EQ(r.col, 3);
    // The stack lists the innermost frame first: P, then the main block. The main block has an
    // empty name and carries the line of the call to P.
    ASSERT_EQ(r.call_stack.size(), 2u);
    EXPECT_EQ(r.call_stack[0].function, "P");
    EXPECT_EQ(r.call_stack[1].function, "");
    EXPECT_EQ(r.call_stack[1].line, 8);

    Harness silent;
    // An uncaught abort still fails the run, but marks it silent.
    silent.engine.add_function("procedure Quit;", [](Call&) { throw ScriptError::abort(); });
    RunResult s = silent.run("begin Quit; end.");
    EXPECT_EQ(s.status, RunStatus::Failed);
    EXPECT_TRUE(s.silent);
}

TEST(HostApi, StopEndsTheRunAfterTheCurrentCallWithoutRunningHandlers) {
    Harness h;
    // stop is called from inside a host call, and the run ends once that call returns.
    h.engine.add_function("procedure Halt;", [&](Call&) { h.engine.stop(); });
    RunResult r = h.run("begin\n  try\n    Print('a');\n    Halt;\n    Print('b');\n"
                        "  finally\n    Print('c');\n  end;\nend.");
    // Neither 'b' nor the finally block's 'c' is printed, because stopping does not run finally
    // handlers.
    EXPECT_EQ(r.status, RunStatus::Stopped);
    EXPECT_EQ(h.out, "a\n");
    // The engine is ready for the next run.
    h.out.clear();
    RunResult again = h.run("begin Print('x'); end.");
    EXPECT_EQ(again.status, RunStatus::Succeeded);
    EXPECT_EQ(h.out, "x\n");
}

TEST(HostApi, LineHookHearsEachNewLineAndRunEventsBracketEveryRun) {
    Harness h;
    std::vector<int> lines;
    std::string events;
    // The hook gets the file and line each time execution reaches a new line.
    h.engine.set_line_hook([&](const std::string& file, int line) {
        EXPECT_EQ(file, "main.pas");
        lines.push_back(line);
    });
    h.engine.set_run_hooks([&] { events += "before;"; }, [&] { events += "after;"; });
    RunResult r =
        h.run("var i: Integer;\nbegin\n  for i := 1 to 2 do\n    Print('x');\n  i := 0; i := 1;\n"
              "  i := 10 div (i - 1);\nend.");
    EXPECT_EQ(r.status, RunStatus::Failed);
    EXPECT_EQ(events, "before;after;");
    EXPECT_EQ(lines, (std::vector<int>{3, 4, 3, 4, 5, 6}));
}

TEST(HostApi, CompileErrorsCarryFileLineAndColumn) {
    Harness h;
    // The resolver gets the include name and the including file's name. It returns the file's name
    // and text, or nullopt for an unknown name.
    h.engine.set_include_resolver(
        [](const std::string& name, const std::string& from) -> std::optional<IncludeFile> {
            EXPECT_EQ(from, "main.pas");
            if (name == "lib.inc") {
                return IncludeFile{"lib.inc", "procedure X;\nbegin\n  Y := 1;\nend;\n"};
            }
            return std::nullopt;
        });
    struct Case {
        const char* text;
        const char* file;
        int line, col;
        const char* message;
    } cases[] = {
        {"{$I lib.inc}\nbegin end.", "lib.inc", 3, 3, "Unknown identifier 'Y'"},
        {"begin\n  Print(1);\nend.", "main.pas", 2, 9,
         "Type mismatch: expected string, found Integer"},
        {"var s: string;\nbegin\n  s := 'a' + 1;\nend.", "main.pas", 3, 12,
         "Type mismatch: Char '+' Integer"},
        {"begin\n  Print('x')\n", "main.pas", 3, 1, "'end' expected but end of file found"},
        {"procedure F; forward;\nbegin end.", "main.pas", 1, 1,
         "Unsatisfied forward declaration 'F'"},
        {"var i: Integer;\nbegin\n  i := 'a' < 1;\nend.", "main.pas", 3, 12,
         "Type mismatch: Char '<' Integer"},
        {"begin\n  Break;\nend.", "main.pas", 2, 3, "'Break' outside a loop"},
        {"{$IFDEF X}\nbegin end.", "main.pas", 1, 1, "Missing {$ENDIF}"},
        {"var s: string;\nbegin\n  s := 'abc\nend.", "main.pas", 3, 8, "Unterminated string"},
    };
    // Each case must give exactly one message, pointing at the offending token. In "  Print(1);"
    // the 1 is column 9, and in "  s := 'a' + 1;" the + is column 12. An error inside lib.inc
    // carries lib.inc's own file name and line.
    for (const auto& c : cases) {
        CompileResult r = h.compile(c.text);
        ASSERT_FALSE(r.ok) << c.text;
        ASSERT_EQ(r.messages.size(), 1u);
        EXPECT_EQ(r.messages[0].file, c.file) << c.text;
        EXPECT_EQ(r.messages[0].line, c.line) << c.text;
        EXPECT_EQ(r.messages[0].col, c.col) << c.text;
        EXPECT_EQ(r.messages[0].text, c.message) << c.text;
    }
}

TEST(HostApi, BadDeclarationTextsAreRejected) {
    Engine e;
    // Each of these is rejected at registration: a syntax error, an unknown parameter type, a set
    // of string, a name the engine already declares (IntToStr), and a variable of an unknown
    // class.
    EXPECT_THROW(e.add_function("function F(: Integer;", nullptr), DeclarationError);
    EXPECT_THROW(e.add_function("function G(X: TNoSuchType): Integer;", nullptr), DeclarationError);
    EXPECT_THROW(e.add_type("T", "set of string"), DeclarationError);
    EXPECT_THROW(e.add_function("function IntToStr(I: Integer): string;", nullptr),
                 DeclarationError);
    EXPECT_THROW(e.add_variable("V", "TNoSuchClass"), DeclarationError);
    // A declaration with no callback is accepted and compiles; only calling it at run time fails,
    // with erCouldNotCallProc.
    EXPECT_NO_THROW(e.add_function("function Unbound: Integer;", nullptr));
    ASSERT_TRUE(e.compile("m", "var i: Integer; begin i := Unbound; end.").ok);
    RunResult r = e.run();
    EXPECT_EQ(r.status, RunStatus::Failed);
    EXPECT_EQ(r.error_type, ErrorType::erCouldNotCallProc);
}

TEST(HostApi, ClassVariablesAreBoundToHostObjects) {
    // Window derives from HostObject so it can be bound to a script variable, and the property
    // callbacks reach it through c.self().
    struct Window : HostObject {
        std::string caption;
    };
    Window w;
    Harness h;
    h.engine.add_class("TForm", "TObject")
        .property(
            "Caption: string",
            [](Call& c) { c.result_string(static_cast<Window*>(c.self())->caption); },
            [](Call& c) { static_cast<Window*>(c.self())->caption = c.string(0); });
    h.engine.add_variable("Self", "TForm");
    // Binds the variable declared just above to w, so the script's assignment to Self.Caption
    // lands in w.caption.
    h.engine.bind_object("Self", &w);
    RunResult r = h.run("begin Self.Caption := 'Installing'; Print(Self.Caption + '!'); end.");
    EXPECT_EQ(r.status, RunStatus::Succeeded);
    EXPECT_EQ(w.caption, "Installing");
    EXPECT_EQ(h.out, "Installing!\n");
}

TEST(HostApi, StringListsReachFilesOnlyThroughTheHostsFileAccess) {
    const char* script = "var sl: TStringList;\n"
                         "begin\n"
                         "  sl := TStringList.Create;\n"
                         "  sl.LoadFromFile('C:\\in.txt');\n"
                         "  sl.Add('three');\n"
                         "  sl.SaveToFile('C:\\out.txt');\n"
                         "  sl.Free;\n"
                         "end.";
    Harness without;
    // With no file access set, LoadFromFile fails the run with this message.
    RunResult denied = without.run(script);
    EXPECT_EQ(denied.status, RunStatus::Failed);
    EXPECT_EQ(denied.message, "Exception: File access is not available");

    Harness h;
    std::map<std::string, std::string> disk{{"C:\\in.txt", "one\r\ntwo\n"}};
    FileAccess fa;
    // read returns nullopt for a path that is not in the map.
    fa.read = [&](const std::string& p) -> std::optional<std::string> {
        auto it = disk.find(p);
        return it == disk.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    fa.write = [&](const std::string& p, const std::string& data) { disk[p] = data; };
    h.engine.set_file_access(fa);
    RunResult r = h.run(script);
    EXPECT_EQ(r.status, RunStatus::Succeeded) << r.message;
    // LoadFromFile accepts both "\r\n" and "\n" line ends, giving 'one' and 'two'. SaveToFile ends
    // every line, including 'three', with "\r\n".
    EXPECT_EQ(disk["C:\\out.txt"], "one\r\ntwo\r\nthree\r\n");
}

// Files of a test: a map of names to contents, reached through FileAccess.
struct MemoryDisk {
    std::map<std::string, std::string> files;
    int opens = 0;

    // Each handle refers to the string held in files, so every write shows in files at once,
    // before the script frees the stream. std::map does not move its elements on insert, so the
    // reference stays valid.
    class Handle : public FileHandle {
    public:
        explicit Handle(std::string& data) : data_(data) {}
        // An offset at or past the end gives an empty string. substr clips count to what is left,
        // so reading 10 bytes from a 5-byte file gives 5.
        std::string read(std::int64_t offset, std::size_t count) override {
            if (offset >= static_cast<std::int64_t>(data_.size())) {
                return {};
            }
            return data_.substr(static_cast<std::size_t>(offset), count);
        }
        // Writing past the end first grows the data with zero bytes up to the write's end, then
        // overwrites. For example, with 5 bytes and a 1-byte write at offset 5, the data is
        // resized to 6 and byte 5 is replaced.
        void write(std::int64_t offset, std::string_view data) override {
            std::size_t end = static_cast<std::size_t>(offset) + data.size();
            if (end > data_.size()) {
                data_.resize(end, '\0');
            }
            data_.replace(static_cast<std::size_t>(offset), data.size(), data);
        }
        std::int64_t size() override { return static_cast<std::int64_t>(data_.size()); }
        void resize(std::int64_t size) override { data_.resize(static_cast<std::size_t>(size)); }

    private:
        std::string& data_;
    };

    // With streams false, open stays empty, so only whole-file read and write are offered.
    FileAccess access(bool streams = true) {
        FileAccess fa;
        fa.read = [this](const std::string& p) -> std::optional<std::string> {
            auto it = files.find(p);
            return it == files.end() ? std::nullopt : std::optional<std::string>(it->second);
        };
        fa.write = [this](const std::string& p, const std::string& data) { files[p] = data; };
        if (streams) {
            fa.open = [this](const std::string& p, OpenMode mode) -> std::unique_ptr<FileHandle> {
                ++opens;
                // Create empties an existing entry or adds a new one. Any other mode needs the
                // file to exist, and the thrown text reaches the script after "Unable to open
                // file".
                if (mode == OpenMode::Create) {
                    files[p].clear();
                } else if (!files.count(p)) {
                    throw std::runtime_error("no such file");
                }
                return std::make_unique<Handle>(files[p]);
            };
        }
        return fa;
    }
};

TEST(HostApi, FileStreamsReadAndWriteThroughTheHostAsTheyGo) {
    Harness h;
    MemoryDisk disk;
    disk.files["in.bin"] = std::string("ab\0cd", 5);
    h.engine.set_file_access(disk.access());
    h.engine.add_function("procedure Snapshot(const Name: string);", [&](Call& c) {
        h.out += "[" + disk.files[std::string(c.string(0))] + "]\n";
    });
    // Traced on out.txt: writing 'hello' gives 'hello', 'EL' at position 1 gives 'hELlo', and '!'
    // at the end gives 'hELlo!'. Setting Size to 3 cuts it to 'hEL' with the position reported as
    // 3. Reading 10 bytes of in.bin gets all 5, with byte 3 the zero (Ord 0) and byte 5 'd'. A
    // write to a read-only stream fails, and mode 3 is refused.
    RunResult r = h.run(
        "var F, G: TFileStream; B: string;\n"
        "begin\n"
        "  F := TFileStream.Create('out.txt', fmCreate or fmShareDenyNone);\n"
        "  F.Write('hello', 5);\n"
        "  Snapshot('out.txt');\n" // written before Free
        "  F.Position := 1; F.Write('EL', 2); F.Seek(0, soFromEnd); F.Write('!', 1);\n"
        "  Snapshot('out.txt');\n"
        "  F.Size := 3; Print(IntToStr(F.Position) + ' ' + F.FileName);\n"
        "  F.Free;\n"
        "  G := TFileStream.Create('in.bin', fmOpenRead);\n"
        "  G.Read(B, 10); Print(IntToStr(Length(B)) + ' ' + IntToStr(Ord(B[3])) + B[5]);\n"
        "  try G.Write('x', 1) except Print(ExceptionParam) end;\n"
        "  G.Free;\n"
        "  G := TFileStream.Create('in.bin', fmOpenReadWrite);\n"
        "  G.Seek(2, soBeginning); G.Write('Z', 1); G.Free;\n"
        "  try G := TFileStream.Create('missing', fmOpenRead) except Print(ExceptionParam) end;\n"
        "  try G := TFileStream.Create('in.bin', 3) except Print(ExceptionParam) end;\n"
        "end.");
    EXPECT_EQ(r.status, RunStatus::Succeeded) << r.message;
    EXPECT_EQ(h.out, "[hello]\n[hELlo!]\n3 out.txt\n5 0d\nStream write error\n"
                     "Unable to open file \"missing\": no such file\n"
                     "Invalid file mode 3 for \"in.bin\"\n");
    EXPECT_EQ(disk.files["out.txt"], "hEL");
    // Opening in.bin for reading and writing and writing 'Z' at offset 2 replaces the zero byte.
    EXPECT_EQ(disk.files["in.bin"], std::string("abZcd", 5));
}

TEST(HostApi, FileStreamsNeedTheHostsOpenAndMemoryStreamsItsReadAndWrite) {
    struct Case {
        bool access, streams;
        const char* body;
        const char* out;
    } cases[] = {
        {false, false, "F := TFileStream.Create('a', fmCreate)", "File access is not available"},
        {true, false, "F := TFileStream.Create('a', fmCreate)", "File access is not available"},
        {false, false, "M.LoadFromFile('a')", "File access is not available"},
        {true, false, "M.LoadFromFile('none')", "Cannot open file \"none\""},
    };
    // TFileStream needs open, so it fails without it even when read and write are set.
    // TMemoryStream needs only read, and a missing file gives "Cannot open file".
    for (const auto& c : cases) {
        Harness h;
        MemoryDisk disk;
        if (c.access) {
            h.engine.set_file_access(disk.access(c.streams));
        }
        RunResult r = h.run(std::string("var F: TFileStream; M: TMemoryStream;\n"
                                        "begin M := TMemoryStream.Create; try ") +
                            c.body + "; except Print(ExceptionParam) end; end.");
        EXPECT_EQ(r.status, RunStatus::Succeeded) << r.message;
        EXPECT_EQ(h.out, std::string(c.out) + "\n") << c.body;
    }

    Harness h;
    MemoryDisk disk;
    disk.files["a.bin"] = std::string("x\0y", 3);
    h.engine.set_file_access(disk.access(false));
    // The memory stream works with read and write alone. Loading 'x\0y', appending 'z' at the end
    // and saving gives 4 bytes, and reading 2 from position 0 gives length 2.
    RunResult r = h.run("var M: TMemoryStream; B: string;\n"
                        "begin M := TMemoryStream.Create; M.LoadFromFile('a.bin');\n"
                        "  M.Seek(0, soFromEnd); M.Write('z', 1); M.SaveToFile('b.bin');\n"
                        "  M.Position := 0; M.Read(B, 2); Print(IntToStr(Length(B))); end.");
    EXPECT_EQ(r.status, RunStatus::Succeeded) << r.message;
    EXPECT_EQ(disk.files["b.bin"], std::string("x\0yz", 4));
    EXPECT_EQ(h.out, "2\n");
}

TEST(HostApi, MemoryStreamsStayWithinTheStringLimit) {
    const char* scripts[] = {
        "var M: TMemoryStream; begin M := TMemoryStream.Create; M.Position := 5000000; "
        "M.Write('x', 1); end.",
        "var M: TMemoryStream; begin M := TMemoryStream.Create; M.Size := 5000000; end.",
        "var M: TStringStream; begin M := TStringStream.Create('abcd'); "
        "while True do M.WriteString(M.DataString); end.",
    };
    for (const char* text : scripts) {
        Engine e;
        Limits lim;
        // Each script tries to grow a stream past the 1 MiB string limit (1u << 20). One sets the
        // position to 5000000 and writes, one sets Size to 5000000, and one doubles a string
        // stream. All three must fail with erOutOfMemory.
        lim.max_string = 1u << 20;
        e.set_limits(lim);
        ASSERT_TRUE(e.compile("m", text).ok) << text;
        RunResult r = e.run();
        EXPECT_EQ(r.status, RunStatus::Failed) << text;
        EXPECT_EQ(r.error_type, ErrorType::erOutOfMemory) << text;
    }
}

TEST(HostApi, StopEndsASleepingScript) {
    Harness h;
    // The promise makes the stopper thread wait until the script has reached Ready, so stop comes
    // just before or during the long Sleep.
    std::promise<void> sleeping;
    h.engine.add_function("procedure Ready;", [&](Call&) { sleeping.set_value(); });
    std::thread stopper([&] {
        sleeping.get_future().wait();
        h.engine.stop();
    });
    // Without the stop the script would sleep for weeks.
    RunResult r = h.run("begin Ready; Sleep(4294967295); Print('after'); end.");
    stopper.join();
    // In either case the run ends Stopped and 'after' is never printed.
    EXPECT_EQ(r.status, RunStatus::Stopped);
    EXPECT_EQ(h.out, "");

    h.out.clear();
    // After the stop the engine runs again, and Sleep(0) and a short sleep return normally.
    RunResult quick = h.run("begin Sleep(0); Sleep(5); Print('done'); end.");
    EXPECT_EQ(quick.status, RunStatus::Succeeded);
    EXPECT_EQ(h.out, "done\n");
}

TEST(HostApi, SleepLimitCountsTheWholeRun) {
    Harness h;
    Limits lim;
    // The 30 ms allowance covers the whole run, not each call. Three Sleep(10) calls use it up,
    // and the fourth fails before 4 is printed.
    lim.max_sleep_ms = 30;
    h.engine.set_limits(lim);
    RunResult r = h.run("var i: Integer; begin for i := 1 to 4 do begin Sleep(10); "
                        "Print(IntToStr(i)); end; end.");
    EXPECT_EQ(r.status, RunStatus::Failed);
    EXPECT_EQ(r.message, "Sleep limit reached");
    EXPECT_EQ(h.out, "1\n2\n3\n");
    h.out.clear();
    // A new run starts with the whole allowance; a huge request fails at once.
    r = h.run("begin Sleep(30); Print('ok'); Sleep(4294967295); end.");
    EXPECT_EQ(r.status, RunStatus::Failed);
    EXPECT_EQ(h.out, "ok\n");
}

TEST(HostApi, ObjectsInListsNeitherLeakNorDangle) {
    // Cycles are released when the run ends (LeakSanitizer watches this
    // test); a long chain of lists holding lists is released without deep
    // recursion, during the run and at its end.
    const char* scripts[] = {
        "var L, M: TStringList; begin L := TStringList.Create; L.AddObject('me', L);\n"
        "  M := TStringList.Create; M.AddObject('l', L); L.AddObject('m', M); end.",
        "var L, Prev: TStringList; I: Integer;\n"
        "begin Prev := nil; for I := 1 to 200000 do begin L := TStringList.Create;\n"
        "  L.AddObject('', Prev); Prev := L; end; L := nil; Prev := nil; end.",
        "var L, Prev, First: TStringList; I: Integer;\n"
        "begin First := TStringList.Create; Prev := First; for I := 1 to 200000 do begin\n"
        "  L := TStringList.Create; Prev.AddObject('', L); Prev := L; end;\n"
        "  Prev.AddObject('', First); end.",
    };
    // Each script runs in its own Harness, and the run must still succeed. The cases are the
    // self-reference, the L/M cycle, the 200000-list chain dropped mid-run, and the chain closed
    // into a ring.
    for (const char* text : scripts) {
        Harness h;
        RunResult r = h.run(text);
        EXPECT_EQ(r.status, RunStatus::Succeeded) << r.message;
    }

    // A list keeps the shell of an object freed elsewhere: using it is an
    // error a script can catch, also after the list itself went away.
    Harness h;
    // Traced: A is freed while L still holds it, so the cast-and-Add fails with "Null Pointer
    // Exception". After L.Free, using A fails with "Object used after Free", and so does calling
    // AddObject on the freed L.
    RunResult r =
        h.run("var L, A: TStringList;\n"
              "begin L := TStringList.Create; A := TStringList.Create; L.AddObject('a', A);\n"
              "  A.Free; A := nil;\n"
              "  try TStringList(L.Objects[0]).Add('x') except Print(GetExceptionMessage) end;\n"
              "  A := TStringList(L.Objects[0]); L.Free;\n"
              "  try Print(IntToStr(A.Count)) except Print(ExceptionParam) end;\n"
              "  try L.AddObject('b', nil) except Print(ExceptionParam) end;\n"
              "end.");
    EXPECT_EQ(r.status, RunStatus::Succeeded) << r.message;
    EXPECT_EQ(h.out, "Null Pointer Exception\nObject used after Free\nObject used after Free\n");
}

TEST(HostApi, LimitsEndRunawayScriptsWithRunTimeErrors) {
    struct Case {
        const char* text;
        ErrorType type;
    } cases[] = {
        {"begin while True do ; end.", ErrorType::erCustomError},
        {"var s: string; begin s := 'ab'; while True do s := s + s; end.",
         ErrorType::erOutOfMemory},
        {"var a: array of Integer; begin SetLength(a, 100000000); end.", ErrorType::erOutOfMemory},
        {"procedure R; begin R; end; begin R; end.", ErrorType::erOutOfStackRange},
    };
    // Each case gets max_steps 100000, and max_string and max_array of 1u << 20. An endless loop
    // runs out of steps (erCustomError), a doubling string or a SetLength of 100000000 runs out of
    // memory, and endless recursion runs out of stack.
    for (const auto& c : cases) {
        Engine e;
        Limits lim;
        lim.max_steps = 100000;
        lim.max_string = 1u << 20;
        lim.max_array = 1u << 20;
        e.set_limits(lim);
        ASSERT_TRUE(e.compile("m", c.text).ok) << c.text;
        RunResult r = e.run();
        EXPECT_EQ(r.status, RunStatus::Failed) << c.text;
        EXPECT_EQ(r.error_type, c.type) << c.text;
    }
}

TEST(HostApi, MemoryLimitCountsEveryStringArrayAndListTheRunHolds) {
    // Each script grows without end through values that each stay below the
    // per-string and per-array limits; only their sum can stop it.
    struct Case {
        const char* what;
        const char* text;
    } cases[] = {
        {"array of strings",
         "var a: array of string; n: Integer;\n"
         "begin n := 0; while True do begin SetLength(a, n + 1);\n"
         "  a[n] := StringOfChar('x', 16384) + IntToStr(n); n := n + 1; end; end."},
        {"appended in place",
         "var a: array of string; n: Integer; s, t: string;\n"
         "begin n := 0; s := StringOfChar('a', 1000);\n"
         "  while True do begin SetLength(a, n + 1); t := '';\n"
         "    while Length(t) < 50000 do t := t + s; a[n] := t; n := n + 1; end; end."},
        {"SetLength of strings",
         "var a: array of string; n: Integer;\n"
         "begin n := 0; while True do begin SetLength(a, n + 1); SetLength(a[n], 20000);\n"
         "  n := n + 1; end; end."},
        {"arrays of arrays",
         "type TRow = array of Integer; var a: array of TRow; n: Integer;\n"
         "begin n := 0; while True do begin SetLength(a, n + 1); SetLength(a[n], 2000);\n"
         "  n := n + 1; end; end."},
        {"string list", "var l: TStringList; s: string;\n"
                        "begin s := StringOfChar('y', 4000); l := TStringList.Create;\n"
                        "  while True do l.Add(s + 'z'); end."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        Limits lim;
        // 4 MiB (4u << 20) covers all values together. For example, strings of about 16384
        // characters reach it after roughly 256 of them, even though each string alone is far
        // below the per-string limit.
        lim.max_memory = 4u << 20;
        lim.max_steps = 50000; // without the memory limit: a different error
        h.engine.set_limits(lim);
        RunResult r = h.run(c.text);
        EXPECT_EQ(r.status, RunStatus::Failed);
        EXPECT_EQ(r.error_type, ErrorType::erOutOfMemory);
        // What the run held went with it: the next run has the whole allowance.
        RunResult again = h.run("var s: string; begin s := StringOfChar('q', 1500000); "
                                "s := s + 'r'; Print(IntToStr(Length(s))); end.");
        EXPECT_EQ(again.status, RunStatus::Succeeded) << again.message;
        EXPECT_EQ(h.out, "1500001\n");
    }
}

TEST(HostApi, MemoryLimitErrorCanBeCaughtAndTheScriptGoesOn) {
    Harness h;
    Limits lim;
    lim.max_memory = 8u << 20;
    h.engine.set_limits(lim);
    // With 8 MiB and strings of 100000 characters, the limit is hit after about 80 strings inside
    // the try. The except block catches it, and after SetLength(a, 0) the script allocates again.
    RunResult r = h.run("var a: array of string; n: Integer;\n"
                        "begin n := 0;\n"
                        "  try while True do begin SetLength(a, n + 1);\n"
                        "    a[n] := StringOfChar('x', 100000); n := n + 1; end;\n"
                        "  except Print('caught'); end;\n"
                        "  SetLength(a, 0); Print(StringOfChar('k', 3)); end.");
    EXPECT_EQ(r.status, RunStatus::Succeeded) << r.message;
    EXPECT_EQ(h.out, "caught\nkkk\n");
}

TEST(HostApi, PulseHookRunsWhileAScriptLoopsOnOneLineOrSleepsAndMayStopIt) {
    // Without the stop each script would run for weeks.
    for (const char* text : {"begin while True do; Print('after'); end.",
                             "begin repeat until False; Print('after'); end.",
                             "begin Sleep(4294967295); Print('after'); end."}) {
        SCOPED_TRACE(text);
        Harness h;
        int pulses = 0;
        // The hook is called repeatedly while a script loops on one line or sleeps. Stopping on
        // the fifth call ends the run, and pulses staying at 5 shows that no pulse comes after the
        // stop.
        h.engine.set_pulse_hook([&] {
            if (++pulses == 5) {
                h.engine.stop();
            }
        });
        RunResult r = h.run(text);
        EXPECT_EQ(r.status, RunStatus::Stopped);
        EXPECT_EQ(pulses, 5);
        EXPECT_EQ(h.out, "");
    }
}

TEST(HostApi, HostileTextEndsInCompileErrors) {
    // Each text is too deep or too big: 5000 nested parentheses, 5000 unclosed begins, a 500-digit
    // literal beyond Int64, and a 2 MiB (2u << 20) string literal. Each must fail with exactly one
    // message.
    std::string deep_parens = "var i: Integer; begin i := " + std::string(5000, '(') + "1" +
                              std::string(5000, ')') + "; end.";
    std::string deep_blocks;
    for (int i = 0; i < 5000; ++i) {
        deep_blocks += "begin ";
    }
    std::string huge_number = "var i: Int64; begin i := " + std::string(500, '9') + "; end.";
    std::string huge_string = "begin Print('" + std::string(2u << 20, 'x') + "'); end.";
    for (const std::string* text : {&deep_parens, &deep_blocks, &huge_number, &huge_string}) {
        Harness h;
        CompileResult r = h.compile(*text);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages.size(), 1u);
    }
}

TEST(HostApi, DumpShowsTheCompiledForm) {
    Harness h;
    ASSERT_TRUE(h.compile("function Add1(x: Integer): Integer; begin Result := x + 1; end;\n"
                          "begin Print(IntToStr(Add1(2))); end.")
                    .ok);
    // dump returns the compiled program as text. The checks find Add1's header with its frame
    // size, x + 1 compiled to one instruction on a local and a constant, and the call to Print as
    // a host call.
    std::string d = h.engine.dump();
    EXPECT_NE(d.find("function Add1 (frame 2 slots)"), std::string::npos) << d;
    EXPECT_NE(d.find("int.localconst + local 1, 1"), std::string::npos) << d;
    EXPECT_NE(d.find("hostcall Print"), std::string::npos) << d;
}

} // namespace
