unit Helpers;
interface
uses SysUtils;
const Greeting = 'hello';
function Twice(A: Integer): Integer;
procedure Show(const S: string; Times: Integer);
implementation
var Shown: Integer;
procedure Show(const S: string; Times: Integer);
var i: Integer;
begin
  for i := 1 to Times do
  begin
    Inc(Shown);
    WriteLn(S);
  end;
end;
function Twice(A: Integer): Integer;
begin
  Result := A * 2;
end;
begin
  Show(Greeting + ' ' + IntToStr(Twice(21)), 2);
  WriteLn(IntToStr(Shown));
end.
