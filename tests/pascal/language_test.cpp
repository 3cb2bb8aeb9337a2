// Semantics of the dialect in small snippets: each runs and must print
// exactly its expected text (or fail at run time with the expected message).

#include "pascal/engine.h"

#include <gtest/gtest.h>

namespace {

using namespace dln::pascal;

// Runs a table of Pascal snippets through the engine and checks what each prints and how its run
// ends. run() gives every snippet a fresh Engine with a host Print procedure that appends its
// argument and a newline to a local string. It wraps code lacking 'begin' in a main block, then
// compiles and runs it. The parameterised test Language::Behaves compares that text with the
// expected output and, when an error is expected, requires a Failed status with exactly that
// message. The Snippets and Sets instantiations feed the same test from kSnippets and
// kSetSnippets, naming each case after its name field.
struct Snippet {
    // Used verbatim as the test-name suffix by both instantiations, so it must be unique within
    // its table and use only letters, digits and underscores, as gtest requires of parameter
    // names.
    const char* name;
    const char* code; // the body of the main block, or a whole program
    // The exact text Print produced, one line per call, each ending in a newline. For a snippet
    // that must not compile it is instead the 'COMPILE ERROR: text at line:col' string that run()
    // returns.
    const char* out;
    const char* error = nullptr; // the run-time message expected, if any
};

// Returns the printed text and stores the run's outcome through result. On a compile failure it
// returns only the first diagnostic with its position and never touches *result.
std::string run(const Snippet& s, RunResult* result) {
    Engine e;
    std::string out;
    // Print calls made while e.run() executes append here. Each call adds '\n', which is why every
    // expected output ends with one newline per Print.
    e.add_function("procedure Print(const S: string);", [&](Call& c) {
        out += c.string(0);
        out += '\n';
    });
    std::string code = s.code;
    // A snippet holding no 'begin' is taken as bare statements and gets a main block around it;
    // e.g. BooleanOperatorsAndNot becomes 'begin\n' + its Print call + '\nend.'. Any occurrence of
    // 'begin' counts, even inside a literal, and wrapping shifts the text by one line. That is why
    // every compile-error snippet is a whole program, so its line:col is reported against the text
    // as written.
    if (code.find("begin") == std::string::npos) {
        code = "begin\n" + code + "\nend.";
    }
    // Only messages[0] is reported, with a 1-based line and column; e.g. 'with i do' in
    // WithNeedsARecordOrAnObject reports 1:28, the column of the i after 'with'.
    CompileResult cr = e.compile("snippet.pas", code);
    if (!cr.ok) {
        return "COMPILE ERROR: " + cr.messages[0].text + " at " +
               std::to_string(cr.messages[0].line) + ":" + std::to_string(cr.messages[0].col);
    }
    *result = e.run();
    // Print output collected during the run is returned whether the run succeeded or failed.
    return out;
}

// Each entry is {name, code, expected output, expected run-time message}; leaving out the message
// means the run must succeed. Several cases fix semantics by their numbers. ForLimitReEvaluated
// prints '5 6' because the bound is re-read each pass: i runs 1..5 while n falls from 10 to 5, and
// i is left at 6. ShortCircuitIsOff prints 2 because both Hit calls run. In
// Int64AndCardinalArithmetic, Cardinal wraps modulo 2^32, so 8000000000 - 4294967296 = 3705032704.
const Snippet kSnippets[] = {
    {"StringsAreValues",
     "var a, b: string; begin a := 'xy'; b := a; b[1] := 'Q'; a := a + '!'; Print(a + b); end.",
     "xy!Qy\n"},
    {"VarParamSeesCallerString",
     "var s: string; procedure P(var t: string); begin t[1] := 'Z'; Delete(t, 2, 1); end;\n"
     "begin s := 'abc'; P(s); Print(s); end.",
     "Zc\n"},
    {"DynamicArraysAreShared",
     "type TA = array of Integer; var a, b: TA;\n"
     "procedure Grow(x: TA); begin x[0] := 42; end;\n"
     "begin SetLength(a, 1); b := a; Grow(b); Print(IntToStr(a[0])); end.",
     "42\n"},
    {"RecordsInArraysCopyOut",
     "type R = record v: Integer; end; var a: array[1..2] of R; x: R;\n"
     "begin a[1].v := 5; x := a[1]; x.v := 6; Print(IntToStr(a[1].v) + IntToStr(x.v)); end.",
     "56\n"},
    {"ForLimitReEvaluated",
     "var i, n, c: Integer; begin n := 10; c := 0; for i := 1 to n do begin n := n - 1; c := c + "
     "1; end; "
     "Print(IntToStr(c) + ' ' + IntToStr(i)); end.",
     "5 6\n"},
    {"CaseOnCharsWithRanges",
     "var c: Char; s: string; begin for c := 'a' to 'e' do case c of 'a'..'b': s := s + '1'; 'c', "
     "'e': s := s + '2'; "
     "else s := s + '3'; end; Print(s); end.",
     "11232\n"},
    {"ShortCircuitIsOff",
     "var n: Integer; function Hit: Boolean; begin n := n + 1; Result := True; end;\n"
     "begin n := 0; if False and Hit then ; if True or Hit then ; Print(IntToStr(n)); end.",
     "2\n"},
    {"BooleanOperatorsAndNot",
     "Print(IntToStr(Ord(not (True xor False))) + IntToStr(Ord(True and not False)));", "01\n"},
    {"CharAndStringMix",
     "var c: Char; s: string; begin c := 'x'; s := c; s := s + c + 'y'; if s[3] = 'y' then Print(s "
     "+ c); end.",
     "xxyx\n"},
    {"ExitWithValueAndNestedTry",
     "function F(n: Integer): Integer; begin try if n > 0 then Exit(n * 2); Result := -1; finally "
     "Print('fin'); end; end;\n"
     "begin Print(IntToStr(F(4)) + IntToStr(F(0))); end.",
     "fin\nfin\n8-1\n"},
    {"InitialisedGlobalsAndConsts",
     "const Base = 10; Name = 'mod'; var X: Integer = 5;\n"
     "begin Print(Name + IntToStr(Base * X)); end.",
     "mod50\n"},
    {"DivisionByZeroAtRunTime", "var i: Integer; begin i := 0; Print(IntToStr(5 mod i)); end.", "",
     "divide by Zero"},
    {"ConstantIndexesStillChecked", "var a: array[2..4] of Integer; begin a[5] := 1; end.", "",
     "Static array index out of bounds (3). Length is 3."},
    {"ErrorInFinallyReplacesTheFirst",
     "begin try RaiseException(erCustomError, 'one'); finally RaiseException(erCustomError, "
     "'two'); end; end.",
     "", "two"},
    {"ExceptionTypeClearedAfterHandler",
     "begin try RaiseException(erCustomError, 'x'); except end; if ExceptionType = erNoError then "
     "Print('clear'); end.",
     "clear\n"},
    {"DateRoundTrip",
     "var y, m, d: Word; begin DecodeDate(EncodeDate(2011, 12, 14), y, m, d); "
     "Print(IntToStr(y) + '-' + IntToStr(m) + '-' + IntToStr(d) + ' ' + "
     "FormatDateTime('dd.mm.yyyy hh:nn', EncodeDate(2011, 12, 14) + EncodeTime(13, 35, 20, 0)) + ' "
     "' + "
     "IntToStr(DayOfWeek(EncodeDate(2011, 12, 14)))); end.",
     "2011-12-14 14.12.2011 13:35 4\n"},
    {"AppendedPiecesSeeTheOldString",
     "var s: string; begin s := 'ab'; s := s + '-' + s + IntToStr(Length(s)); Print(s); end.",
     "ab-ab2\n"},
    {"ConcatenationOrderWithCallsThatChangeTheString",
     "var s: string; function F: string; begin s := 'X'; Result := 'y'; end;\n"
     "begin s := 'a'; s := s + 'b' + F; Print(s); end.",
     "aby\n"},
    {"VarArgumentOutlivesItsArray",
     "var a: array of string; procedure P(var s: string); begin SetLength(a, 0); s := s + '!'; "
     "Print(s); end;\nbegin SetLength(a, 2); a[1] := 'kept'; P(a[1]); Print(IntToStr(Length(a))); "
     "end.",
     "kept!\n0\n"},
    {"VarArgumentIntoARecordField",
     "type R = record x: Integer; end; var a: array[1..2] of R; "
     "procedure Bump(var v: Integer); begin v := v + 5; end;\n"
     "begin a[2].x := 1; Bump(a[2].x); Print(IntToStr(a[2].x)); end.",
     "6\n"},
    {"Int64AndCardinalArithmetic",
     "var a: Int64; c: Cardinal; begin a := 3000000000; a := a * 3; c := 4000000000; c := c + c; "
     "Print(IntToStr(a) + ' ' + IntToStr(c)); end.",
     "9000000000 3705032704\n"},
    {"WithNeedsARecordOrAnObject", "var i: Integer; begin with i do ; end.",
     "COMPILE ERROR: Record or object expected at 1:28"},
    {"WithNamesEndWithTheStatement",
     "type TR = record Fld: Integer; end; var r: TR; begin with r do Fld := 1; Fld := 2; end.",
     "COMPILE ERROR: Unknown identifier 'Fld' at 1:74"},
    {"InnermostWithWins",
     "type A = record v: Integer; end; B = record v: string; end; var x: A; y: B;\n"
     "begin with x, y do v := 'inner'; with y, x do v := 3; Print(y.v + IntToStr(x.v)); end.",
     "inner3\n"},
    {"VariantEscapingConversionNamesBothTypes",
     "var v: Variant; i: Integer; begin v := 'twelve'; try i := v; except "
     "Print(ExceptionParam); end; v := Null; i := v; end.",
     "Could not convert variant of type (String) into type (Integer)\n", "Type Mismatch"},
    {"VariantRejectsRecords",
     "type TR = record x: Integer; end; var v: Variant; r: TR; begin v := r; end.",
     "COMPILE ERROR: Type mismatch: expected Variant, found TR at 1:66"},
    {"RoutineMustMatchTheProceduralType",
     "type TF = function(X: Integer): Integer; var F: TF; procedure P(X: Integer); begin end; "
     "begin F := @P; end.",
     "COMPILE ERROR: Type mismatch: expected TF, found procedure at 1:97"},
    {"ParameterModesMustMatchToo",
     "type TF = function(X: Integer): Integer; var F: TF; function G(var X: Integer): Integer; "
     "begin end; begin F := G; end.",
     "COMPILE ERROR: Type mismatch: expected TF, found function at 1:109"},
    {"AddressOfAVariableIsRefused", "var i: Integer; begin i := 0; if @i = nil then ; end.",
     "COMPILE ERROR: Script routine expected after '@' at 1:35"},
    {"OnNeedsAClass", "begin try except on E: Integer do ; end; end.",
     "COMPILE ERROR: Exception class expected at 1:24"},
    {"HandlerVariableEndsWithItsClause",
     "begin try except on E: Exception do ; end; Print(E.Message); end.",
     "COMPILE ERROR: Unknown identifier 'E' at 1:50"},
    {"RaiseNeedsAnExceptionObject", "var L: TStringList; begin raise L; end.",
     "COMPILE ERROR: Exception object expected at 1:33"},
    {"UnmatchedErrorGoesOnPastOnClauses",
     "begin try try RaiseException(erCustomError, 'x'); except on E: TStringList do "
     "Print('wrong'); end; except Print('outer ' + ExceptionParam); end; end.",
     "outer x\n"},
    {"FinallyAfterOnClauses",
     "begin try StrToFloat('?'); except on E: Exception do Print(E.Message); finally "
     "Print('fin'); end; end.",
     "Invalid float\nfin\n"},
    {"FinalizationErrorReplacesTheBodys",
     "unit U; procedure Boom(const S: string); begin Print(S); "
     "RaiseException(erCustomError, S); end;\n"
     "initialization Boom('body'); finalization Boom('finalization'); end.",
     "body\nfinalization\n", "finalization"},
    {"FinalizationNeedsAnInitializationPart",
     "unit U; procedure P; begin end; finalization P; end.",
     "COMPILE ERROR: 'end' expected but 'finalization' found at 1:33"},
};

// An empty fixture: TestWithParam only supplies GetParam(). Both instantiations reuse it, so every
// snippet of either table runs through the one test body.
class Language : public ::testing::TestWithParam<Snippet> {};

// With no expected error the run must succeed, and r.message is streamed on failure to show why.
// With one, the status must be Failed and the message must match exactly.
TEST_P(Language, Behaves) {
    const Snippet& s = GetParam();
    RunResult r;
    std::string out = run(s, &r);
    // Checked for failing runs too, so text printed before the error, such as
    // 'body\nfinalization\n' in FinalizationErrorReplacesTheBodys, is part of the expectation.
    EXPECT_EQ(out, s.out);
    if (s.error) {
        EXPECT_EQ(r.status, RunStatus::Failed);
        EXPECT_EQ(r.message, s.error);
    } else {
        EXPECT_EQ(r.status, RunStatus::Succeeded) << r.message;
    }
}

// Names come from Snippet::name instead of the index, so a failing case shows up as
// Snippets/Language.Behaves/<name>.
INSTANTIATE_TEST_SUITE_P(Snippets, Language, ::testing::ValuesIn(kSnippets),
                         [](const ::testing::TestParamInfo<Snippet>& p) {
                             return std::string(p.param.name);
                         });

// Sets of up to 256 values. Chars and Ords list a set's members, so every case
// sees the whole set, not just the members it asks about.
#define SET_PRELUDE                                                                                \
    "type TChars = set of Char; TBytes = set of Byte; TSmall = set of 0..10;\n"                    \
    "  TWide = set of 0..200;\n"                                                                   \
    "function Chars(const s: TChars): string; var i: Integer;\n"                                   \
    "begin Result := ''; for i := 32 to 126 do if Chr(i) in s then Result := Result + Chr(i); "    \
    "end;\n"                                                                                       \
    "function Ords(const s: TBytes): string; var i: Integer;\n"                                    \
    "begin Result := ''; for i := 0 to 255 do if i in s then begin\n"                              \
    "  if Result <> '' then Result := Result + ','; Result := Result + IntToStr(i); end; end;\n"

// These set cases are built on SET_PRELUDE. Chars scans only codes 32..126, so members such as
// #254 and #255 are seen only through comparisons. In OrdinalsOutsideTheBitmapAreNotMembers,
// 4294967296 + 64 would equal 64 if cut to 32 bits, yet it must not count as a member. In
// SubrangeSetsOfBothFormsMix, sm := w fails with 'Out Of Range' because w holds 150, past TSmall's
// 0..10, so 'not reached' never prints. In UnionIntersectionDifference, [] + b - [0..254] leaves
// only 255.
const Snippet kSetSnippets[] = {
    {"LiteralsTakeRangesAndRunTimeElements",
     SET_PRELUDE "var a: TChars; c, d: Char;\n"
                 "begin c := 'x'; d := 'm'; a := ['a'..'c', c, d..'o', 'z'..'y', '0']; "
                 "Print(Chars(a)); end.",
     "0abcmnox\n"},
    {"OrdinalsOutsideTheBitmapAreNotMembers",
     SET_PRELUDE "var b: TBytes; i: Integer; n: Int64; s: string;\n"
                 "begin b := [0, 63, 64, 255]; s := '';\n"
                 "for i := -2 to 257 do if i in b then s := s + IntToStr(i) + ' ';\n"
                 "n := 4294967296 + 64; if not (n in b) then s := s + 'out';\n"
                 "Print(s); end.",
     "0 63 64 255 out\n"},
    {"UnionIntersectionDifference",
     SET_PRELUDE "var a, b: TBytes;\n"
                 "begin a := [1, 63, 64, 127, 128, 200]; b := [63, 128, 255, 0];\n"
                 "Print(Ords(a + b)); Print(Ords(a * b)); Print(Ords(a - b)); Print(Ords(b - a));\n"
                 "Print(Ords(a * [])); Print(Ords([] + b - [0..254])); end.",
     "0,1,63,64,127,128,200,255\n63,128\n1,64,127,200\n0,255\n\n255\n"},
    {"ComparisonsSeeEveryWord",
     SET_PRELUDE "var a, b, c: TChars; s: string;\n"
                 "begin a := ['a', 'z', #255]; b := a; s := '';\n"
                 "if a = b then s := s + '1'; Include(b, #254);\n"
                 "if a <> b then s := s + '2'; if a <= b then s := s + '3';\n"
                 "if b >= a then s := s + '4'; if not (b <= a) then s := s + '5';\n"
                 "if not (a >= b) then s := s + '6'; if [] <= a then s := s + '7';\n"
                 "if not (a = []) then s := s + '8'; Exclude(b, #254);\n"
                 "if a = b then s := s + '9';\n"
                 "c := []; Include(c, 'q'); Exclude(c, 'q'); if c = [] then s := s + 'E';\n"
                 "Print(s); end.",
     "123456789E\n"},
    {"IncludeAndExcludeAtWordEdges",
     SET_PRELUDE "var b: TBytes;\n"
                 "begin Include(b, 0); Include(b, 63); Include(b, 64); Include(b, 127);\n"
                 "Include(b, 128); Include(b, 191); Include(b, 192); Include(b, 255);\n"
                 "Exclude(b, 64); Exclude(b, 5); Print(Ords(b)); end.",
     "0,63,127,128,191,192,255\n"},
    {"AssignmentCopiesTheSet",
     SET_PRELUDE "var a, b, c: TChars;\n"
                 "begin a := ['k']; b := a; Include(b, 'l'); c := a + ['x'] + ['y'];\n"
                 "a := a + ['m']; Exclude(b, 'k');\n"
                 "Print(Chars(a) + ' ' + Chars(b) + ' ' + Chars(c)); end.",
     "km l kxy\n"},
    {"RecordsAndArraysHoldingSetsAreCopied",
     SET_PRELUDE "type R = record s: TChars; n: Integer; end; TA = array[1..3] of TChars;\n"
                 "var r1, r2: R; a, b: TA; d: array of TChars;\n"
                 "begin r1.s := ['a']; r2 := r1; Include(r2.s, 'b');\n"
                 "a[1] := ['x']; a[2] := a[1]; Include(a[2], 'y'); a[3] := a[1] + a[2] + r2.s;\n"
                 "b := a; Include(b[1], 'z'); SetLength(d, 1); d[0] := r1.s; Include(d[0], 'q');\n"
                 "Print(Chars(r1.s) + ' ' + Chars(r2.s) + ' ' + Chars(a[1]) + ' ' + Chars(a[2]) +\n"
                 "  ' ' + Chars(a[3]) + ' ' + Chars(b[1]) + ' ' + Chars(d[0]) + ' ' + Chars(b[3]));"
                 " end.",
     "a ab x xy abxy xz aq abxy\n"},
    {"ParametersAndResults",
     SET_PRELUDE "function Vowels(const s: string): TChars; var i: Integer;\n"
                 "begin Result := []; for i := 1 to Length(s) do\n"
                 "  if s[i] in ['a', 'e', 'i', 'o', 'u'] then Include(Result, s[i]); end;\n"
                 "procedure AddTo(var t: TChars; c: Char); begin Include(t, c); end;\n"
                 "procedure Local(t: TChars); begin Include(t, '#'); Print(Chars(t)); end;\n"
                 "var a: TChars;\n"
                 "begin a := Vowels('programming language'); Print(Chars(a)); AddTo(a, '!');\n"
                 "Local(a); Print(Chars(a)); end.",
     "aeiou\n!#aeiou\n!aeiou\n"},
    {"SubrangeSetsOfBothFormsMix",
     SET_PRELUDE "var sm: TSmall; w: TWide;\n"
                 "begin sm := [1, 10]; w := sm; Include(w, 150); Print(Ords(w));\n"
                 "sm := w - [150]; Print(Ords(sm)); if sm <= w then Print('sub');\n"
                 "if w + sm = w then Print('same'); sm := w; Print('not reached'); end.",
     "1,10,150\n1,10\nsub\nsame\n", "Out Of Range"},
    {"OrdinalPastTheBitmapIsARunTimeError",
     SET_PRELUDE "var w: TWide; i: Integer;\n"
                 "begin i := 255; w := [i]; Print(Ords(w)); i := 256; w := [0..i]; end.",
     "255\n", "Out Of Range"},
    {"EnumerationOfMoreThan64Values",
     "type TBig = (e0, e1, e2, e3, e4, e5, e6, e7, e8, e9, e10, e11, e12, e13, e14, e15, e16, e17, "
     "e18, e19, e20, e21, e22, e23, e24, e25, e26, e27, e28, e29, e30, e31, e32, e33, e34, e35, "
     "e36, e37, e38, e39, e40, e41, e42, e43, e44, e45, e46, e47, e48, e49, e50, e51, e52, e53, "
     "e54, e55, e56, e57, e58, e59, e60, e61, e62, e63, e64, e65, e66, e67, e68, e69); TBigSet = "
     "set of TBig;\n"
     "var s: TBigSet; e: TBig; t: string;\n"
     "begin s := [e1, e63..e65, e69]; Include(s, e40); Exclude(s, e64); t := '';\n"
     "for e := e0 to e69 do if e in s then t := t + IntToStr(Ord(e)) + ',';\n"
     "Print(t); if s >= [e69, e1] then Print('sup'); end.",
     "1,40,63,65,69,\nsup\n"},
    {"SetOfWordIsRefused", "type T = set of Word; begin end.",
     "COMPILE ERROR: Sets of more than 256 values are not supported: set elements need ordinals "
     "from 0 to 255 at 1:10"},
    {"SubrangePast255IsRefused", "var s: set of 0..256; begin end.",
     "COMPILE ERROR: Sets of more than 256 values are not supported: set elements need ordinals "
     "from 0 to 255 at 1:8"},
};

// This is a second instantiation of the same test. Its Sets/ prefix keeps its names apart from the
// Snippets/ ones even if a name repeats across the tables.
INSTANTIATE_TEST_SUITE_P(Sets, Language, ::testing::ValuesIn(kSetSnippets),
                         [](const ::testing::TestParamInfo<Snippet>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
