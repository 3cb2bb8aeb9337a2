program Aliasing;
type
  TPair = record
    A, B: Integer;
  end;
var
  x, y: Integer;
  s: string;
  arr: array[0..2] of Integer;
  dyn: array of Integer;
  p: TPair;
  idx: Integer;

procedure AddTwice(var a, b: Integer);
begin
  a := a + 1;
  b := b + 10;
end;

procedure VarAndValue(var a: Integer; b: Integer);
begin
  a := a * 2;
  WriteLn('  value copy still ' + IntToStr(b) + ', var now ' + IntToStr(a));
end;

procedure Swap(var a, b: Integer);
var t: Integer;
begin
  t := a; a := b; b := t;
end;

procedure SetOut(out r: Integer; v: Integer);
begin
  r := v;
end;

procedure AppendSelf(var t: string; u: string);
begin
  t := t + '+';
  t := t + u;
end;

procedure ConstSeesValue(const c: Integer; var v: Integer);
begin
  v := 99;
  WriteLn('  const copy ' + IntToStr(c));
end;

procedure ChangeGlobal(var v: Integer);
begin
  x := 500;
  v := v + 1;
end;

procedure BumpElement(var e: Integer);
begin
  idx := 2;
  e := e + 7;
end;

procedure Grow(var d: array of Integer);
begin
  d[0] := d[0] + 1;
end;

function NextIndex: Integer;
begin
  idx := idx + 1;
  Result := idx;
end;

begin
  x := 1;
  AddTwice(x, x);
  WriteLn('same var twice: ' + IntToStr(x));
  x := 3;
  VarAndValue(x, x);
  WriteLn('var and value: ' + IntToStr(x));
  x := 4;
  Swap(x, x);
  WriteLn('swap with itself: ' + IntToStr(x));
  SetLength(dyn, 3);
  dyn[0] := 1; dyn[1] := 2; dyn[2] := 3;
  Swap(dyn[0], dyn[2]);
  WriteLn('swap elements: ' + IntToStr(dyn[0]) + IntToStr(dyn[1]) + IntToStr(dyn[2]));
  p.A := 5; p.B := 6;
  Swap(p.A, x);
  WriteLn('swap field and variable: ' + IntToStr(p.A) + IntToStr(p.B) + IntToStr(x));
  SetOut(x, x + 1);
  WriteLn('out from own value: ' + IntToStr(x));
  s := 'ab';
  AppendSelf(s, s);
  WriteLn('string var and value: ' + s);
  x := 7;
  ConstSeesValue(x, x);
  WriteLn('after const: ' + IntToStr(x));
  x := 1;
  ChangeGlobal(x);
  WriteLn('global through var: ' + IntToStr(x));
  idx := 0;
  arr[0] := 0; arr[2] := 0;
  BumpElement(arr[idx]);
  WriteLn('element chosen at call: ' + IntToStr(arr[0]) + ' ' + IntToStr(arr[2]));
  idx := 0;
  arr[1] := 0;
  BumpElement(arr[NextIndex]);
  WriteLn('index evaluated once: ' + IntToStr(arr[1]) + ' ' + IntToStr(idx));
  SetLength(dyn, 1);
  dyn[0] := 41;
  Grow(dyn);
  WriteLn('open array param: ' + IntToStr(dyn[0]));
  y := 0;
  for x := 1 to 3 do AddTwice(y, y);
  WriteLn('repeated: ' + IntToStr(y));
end.
