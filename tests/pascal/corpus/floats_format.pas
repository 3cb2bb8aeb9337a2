program FloatsFormat;
var
  v: array[0..20] of Double;
  i: Integer;
  r, three, one: Double;
  line: string;

procedure TryFormat(const fmt: string; n: Integer);
begin
  try
    if n = 0 then WriteLn(Format(fmt, []))
    else if n = 1 then WriteLn(Format(fmt, [1]))
    else WriteLn(Format(fmt, ['s', 2.5]));
  except
    if (ExceptionType = erException) and (Copy(ExceptionToString(ExceptionType, ExceptionParam), 1, 11) = 'Exception: ') then
      WriteLn(fmt + ' raises')
    else
      WriteLn(fmt + ' raises something else');
  end;
end;

begin
  three := 3; one := 1;
  v[0] := 0; v[1] := 1e15; v[2] := 1e14; v[3] := 123456789012345.6; v[4] := 0.0001;
  v[5] := 5e-7; v[6] := 12345.678; v[7] := one / three; v[8] := 2 / three; v[9] := -1.5;
  v[10] := 1e100; v[11] := 0.1; v[11] := v[11] + 0.2; v[12] := 100; v[13] := 1.0e-10;
  v[14] := -123.456e-8; v[15] := 999999999999999; v[16] := 9999999999999999; v[17] := 0.000001;
  v[18] := 0.000123456789; v[19] := 2147483648.0; v[20] := 1e-300;
  for i := 0 to 20 do WriteLn(FloatToStr(v[i]));
  r := 7 / 2;
  WriteLn(FloatToStr(r) + ' ' + FloatToStr(7 / 2.0) + ' ' + FloatToStr(7.0 / 2) + ' ' + FloatToStr(1 / 4 + 0.5));
  line := '';
  for i := -3 to 3 do line := line + ' ' + IntToStr(Round(i + 0.5)) + '/' + IntToStr(Trunc(i + 0.5));
  WriteLn('round/trunc:' + line);
  WriteLn(Format('[%f] [%.0f] [%.1f] [%.2f] [%.3f] [%8.2f] [%-8.2f]', [1.0, 2.5, 0.25, 0.125, -0.0625, 3.14159, 3.14159]));
  WriteLn(Format('[%.0f] [%.0f] [%.0f] [%.1f] [%f] [%6.0f]', [0.5, 1.5, -2.5, -0.05, 1234567.891, 99.5]));
  WriteLn(Format('[%5s] [%-5s] [%.2s] [%5.1s] [%%] [%d] [%.5d] [%3d] [%-3d|] [%x] [%.4x] [%X]', ['ab', 'ab', 'abc', 'xyz', -42, 42, 12345, 7, 255, 10, 3054]));
  WriteLn(Format('[%*d] [%-*d] [%s%s] [%.5d] [%08.3d] [%.0d]', [5, 1, 4, 2, 'a', 'b', -42, 7, 0]));
  WriteLn(Format('[%1:s %0:s %s] [%u] [%s]', ['a', 'b', 4000000000, #65]));
  WriteLn(Format('no specifiers', [1, 2]) + Format('', []));
  TryFormat('%d', 0);
  TryFormat('%2:d', 1);
  TryFormat('%s', 1);
  TryFormat('%f', 1);
  TryFormat('%d', 2);
  TryFormat('%s %d', 2);
  TryFormat('%s %f', 2);
  TryFormat('%s %f %s', 2);
end.
