program Params;
var
  a, b, r: Integer;
  s: string;

procedure Later(n: Integer); forward;

procedure Swap(var x, y: Integer);
var t: Integer;
begin
  t := x; x := y; y := t;
end;

procedure Fill(out v: string; n: Integer);
begin
  v := StringOfChar('#', n);
end;

function Twice(const x: Integer): Integer;
begin
  Result := x * 2;
end;

function Untouched: Integer;
begin
end;

function UntouchedStr: string;
begin
end;

procedure Later(n: Integer);
begin
  WriteLn('later ' + IntToStr(n));
  if n > 0 then Later(n - 1);
end;

function Fact(n: Integer): Integer;
begin
  if n <= 1 then Result := 1 else Result := n * Fact(n - 1);
end;

function Depth(n: Integer): Integer;
begin
  if n = 0 then Result := 0 else Result := Depth(n - 1) + 1;
end;

procedure AppendTo(var t: string; const u: string);
begin
  t := t + u;
end;

begin
  a := 1; b := 2;
  Swap(a, b);
  WriteLn(IntToStr(a) + IntToStr(b));
  Fill(s, 3);
  WriteLn(s);
  WriteLn(IntToStr(Twice(21)));
  WriteLn(IntToStr(Untouched) + '[' + UntouchedStr + ']');
  Later(2);
  WriteLn(IntToStr(Fact(10)));
  WriteLn(IntToStr(Depth(1000)));
  s := 'x';
  AppendTo(s, 'y');
  AppendTo(s, s);
  WriteLn(s);
  r := 0;
  for a := 1 to 3 do
    r := r + Twice(a);
  WriteLn(IntToStr(r));
end.
