var I: Int64;
begin
  I := StrToInt64('9000000000');
  WriteLn(Int64ToStr(I + 1));
  WriteLn(Int64ToStr(-9223372036854775807 - 1));
  WriteLn(Int64ToStr(StrToInt64Def('x', -5)));
  WriteLn(Int64ToStr(StrToInt64Def('$FFFFFFFFFF', 0)));
  WriteLn(Int64ToStr(StrToInt64('zz')));
end.
