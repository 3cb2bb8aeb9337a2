program Conversions;
begin
  WriteLn(IntToStr(StrToInt('42')) + ' ' + IntToStr(StrToInt('  7')) + ' ' + IntToStr(StrToInt('12 ')) + ' ' + IntToStr(StrToInt('abc')));
  WriteLn(IntToStr(StrToInt('$FFFFFFFF')) + ' ' + IntToStr(StrToInt('-$10')) + ' ' + IntToStr(StrToInt('0x1F')) + ' ' + IntToStr(StrToInt('x10')));
  WriteLn(IntToStr(StrToIntDef('zz', 5)) + ' ' + IntToStr(StrToIntDef('8', 5)) + ' ' + IntToStr(StrToInt('99999999999')));
  WriteLn(IntToHex(255, 4) + ' ' + IntToHex(-1, 4) + ' ' + IntToHex(4096, 1));
  WriteLn(FloatToStr(1.5) + ' ' + FloatToStr(0.1) + ' ' + FloatToStr(1/3) + ' ' + FloatToStr(1/3.0) + ' ' + FloatToStr(100) + ' ' + FloatToStr(1e20) + ' ' + FloatToStr(-2.5e-7));
  WriteLn(IntToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Round(-4.5)) + ' ' + IntToStr(Round(-3.5)) + ' ' + IntToStr(Round(2.6)));
  WriteLn(FloatToStr(Int(-0.5)) + ' ' + FloatToStr(Int(3.7)) + ' ' + IntToStr(Trunc(-3.7)) + ' ' + FloatToStr(Frac(1.25)));
  WriteLn(FloatToStr(StrToFloat(' 1.5')) + ' ' + FloatToStr(StrToFloat('.5')) + ' ' + FloatToStr(StrToFloat('5.')));
  WriteLn(FloatToStr(7 / 2.0) + ' ' + FloatToStr(Abs(-3)) + ' ' + FloatToStr(Sqrt(16)));
  WriteLn(Format('%d|%5d|%-5d|%s|%x|%.2f|%u', [42, 7, 7, 'str', 255, 3.14159, -1]));
  WriteLn(Format('%0:s-%1:s-%0:s', ['a', 'b']));
  WriteLn(Format('%s %d', ['only', 1, 'extra']));
  WriteLn(Format('%f %08d %x', [2.5, 12, -255]));
  WriteLn(Format('%s', ['c']));
end.
