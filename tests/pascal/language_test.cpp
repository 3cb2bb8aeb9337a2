// Semantics of the dialect in small snippets: each runs and must print
// exactly its expected text (or fail at run time with the expected message).

#include "pascal/engine.h"

#include <gtest/gtest.h>

namespace {

using namespace dln::pascal;

struct Snippet {
    const char* name;
    const char* code; // the body of the main block, or a whole program
    const char* out;
    const char* error = nullptr; // the run-time message expected, if any
};

std::string run(const Snippet& s, RunResult* result) {
    Engine e;
    std::string out;
    e.add_function("procedure Print(const S: string);", [&](Call& c) {
        out += c.string(0);
        out += '\n';
    });
    std::string code = s.code;
    if (code.find("begin") == std::string::npos) {
        code = "begin\n" + code + "\nend.";
    }
    CompileResult cr = e.compile("snippet.pas", code);
    if (!cr.ok) {
        return "COMPILE ERROR: " + cr.messages[0].text + " at " +
               std::to_string(cr.messages[0].line) + ":" + std::to_string(cr.messages[0].col);
    }
    *result = e.run();
    return out;
}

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
     "\"?\" is an invalid float\nfin\n"},
};

class Language : public ::testing::TestWithParam<Snippet> {};

TEST_P(Language, Behaves) {
    const Snippet& s = GetParam();
    RunResult r;
    std::string out = run(s, &r);
    EXPECT_EQ(out, s.out);
    if (s.error) {
        EXPECT_EQ(r.status, RunStatus::Failed);
        EXPECT_EQ(r.message, s.error);
    } else {
        EXPECT_EQ(r.status, RunStatus::Succeeded) << r.message;
    }
}

INSTANTIATE_TEST_SUITE_P(Snippets, Language, ::testing::ValuesIn(kSnippets),
                         [](const ::testing::TestParamInfo<Snippet>& p) {
                             return std::string(p.param.name);
                         });

} // namespace
