var v: Variant; a: array of Variant; i: Integer;
function Twice(const X: Variant): Variant;
begin
  Result := X + X;
end;
begin
  WriteLn(VarToStr(Twice(21)) + ' ' + VarToStr(Twice('ab')) + ' ' + VarToStr(Twice(1.25)));
  SetLength(a, 3);
  a[0] := 1; a[1] := 'two'; a[2] := 3.5;
  for i := 0 to 2 do WriteLn(IntToStr(VarType(a[i])) + ' ' + VarToStr(a[i]));
  v := Null;
  WriteLn(BoolToStr(VarIsNull(v + 1)) + ' ' + BoolToStr(v = Null) + ' ' + BoolToStr(v < 1));
  v := 'b';
  if (v > 'a') and (v <> 'c') then WriteLn('string order');
  v := '10';
  if v > 9 then WriteLn('numeric text compares as a number');
  v := 3000000000; WriteLn(IntToStr(VarType(v)));
  v := True; WriteLn(VarToStr(not v) + ' ' + IntToStr(v));
end.
