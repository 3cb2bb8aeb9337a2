type
  TIntFunc = function(X: Integer): Integer;
  TLogProc = procedure(const S: string);
  TAction = procedure;
var
  F: TIntFunc; L: TLogProc; A: TAction; i: Integer;
  Ops: array[1..2] of TIntFunc;

function Double(X: Integer): Integer; begin Result := X * 2; end;
function Square(X: Integer): Integer; begin Result := X * X; end;
procedure Say(const S: string); begin WriteLn('say ' + S); end;
procedure Hello; begin WriteLn('hello'); end;

function Apply(Fn: TIntFunc; V: Integer): Integer;
begin
  Result := Fn(V);
end;

begin
  F := @Double;
  WriteLn(IntToStr(F(21)));
  F := Square;
  WriteLn(IntToStr(F(5)) + ' ' + IntToStr(Apply(@Double, 8)) + ' ' + IntToStr(Apply(F, 3)));
  L := @Say; L('x');
  A := @Hello; A; A();
  if Assigned(A) then WriteLn('assigned');
  A := nil;
  if not Assigned(A) and (A = nil) then WriteLn('cleared');
  Ops[1] := @Double; Ops[2] := @Square;
  for i := 1 to 2 do WriteLn(IntToStr(Ops[i](7)));
  if @Double <> @Square then WriteLn('different');
  try
    A;
  except
    WriteLn(ExceptionParam);
  end;
end.
