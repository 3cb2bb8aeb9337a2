program FormatFloats;
begin
  WriteLn(FormatFloat('0.00', 3.14159) + ' ' + FormatFloat('#,##0.00', 1234567.891) + ' ' + FormatFloat('000', 7));
  WriteLn(FormatFloat('#.##', 0.5) + ' ' + FormatFloat('0.##', 2) + ' ' + FormatFloat('0.##', 2.005) + ' ' + FormatFloat('#', 0) + '|');
  WriteLn(FormatFloat('0', 2.5) + ' ' + FormatFloat('0', -2.5) + ' ' + FormatFloat('0.0', -0.04) + ' ' + FormatFloat('0', 1e15));
  WriteLn(FormatFloat('"Total: "#,##0.00" EUR"', 1234.5) + ' ' + FormatFloat('0%', 75));
  WriteLn(FormatFloat('0.00;(0.00);"nothing"', -12.345) + ' ' + FormatFloat('0.00;(0.00);"nothing"', 0) + ' ' + FormatFloat('0;;"zero"', -7));
  WriteLn(FormatFloat('0.00E+00', 123456) + ' ' + FormatFloat('0.0e-0', 0.000123) + ' ' + FormatFloat('##0.0E+0', 0));
  WriteLn(FormatFloat('', 1 / 4.0) + ' ' + FormatFloat('000-0000', 5551234) + ' ' + FormatFloat('0.0', 1 / 3.0));
end.
