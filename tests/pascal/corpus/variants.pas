var v, w: Variant; i: Integer; s: string; d: Double; b: Boolean;
begin
  v := 5; v := v + 1; WriteLn(IntToStr(v) + ' ' + IntToStr(VarType(v)));
  v := 'abc'; WriteLn(v); WriteLn(IntToStr(VarType(v)));
  v := '12'; i := v; WriteLn(IntToStr(i * 2));
  w := v + 3; WriteLn(IntToStr(VarType(w)) + ' ' + VarToStr(w));
  v := 'ab'; w := v + 'cd'; WriteLn(w);
  v := 2.5; d := v * 2; WriteLn(FloatToStr(d));
  v := True; b := v; if b then WriteLn('bool ' + VarToStr(v));
  v := Null; WriteLn('null? ' + BoolToStr(VarIsNull(v)) + ' [' + VarToStr(v) + ']');
  v := Unassigned; WriteLn('empty? ' + BoolToStr(VarIsEmpty(v)));
  v := 7; w := 2; WriteLn(VarToStr(v / w) + ' ' + VarToStr(v div w) + ' ' + VarToStr(v mod w) + ' ' + VarToStr(-v));
  v := 7.0; WriteLn(VarToStr(v / w));
  if v > w then WriteLn('7 > 2');
  v := 'x'; 
  try i := v; except WriteLn(GetExceptionMessage); end;
  v := Null;
  try s := v; except WriteLn(GetExceptionMessage); end;
  s := 'q'; v := s[1]; WriteLn(v);
  v := 0; try v := 1 div v; except WriteLn(GetExceptionMessage); end;
end.
