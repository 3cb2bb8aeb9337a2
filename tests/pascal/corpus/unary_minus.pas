var a, b: Integer;
begin
  a := 1; b := 8;
  WriteLn(IntToStr(-1 and $FF));
  WriteLn(IntToStr(-a and $FF));
  WriteLn(IntToStr(-b shr 28));
  WriteLn(IntToStr(-2 * 3) + ' ' + IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 3));
  WriteLn(IntToStr(-a + 5) + ' ' + IntToStr(3 - -a) + ' ' + IntToStr(- -a));
  WriteLn(FloatToStr(-1.5 * 2));
  WriteLn(IntToStr(-2147483648) + ' ' + IntToStr(-(a + b)));
end.
