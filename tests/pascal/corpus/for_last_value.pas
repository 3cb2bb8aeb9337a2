type TColor = (clRed, clGreen, clBlue);
var B: Byte; S: ShortInt; E: TColor; Bo: Boolean; I: Integer; n: Integer;
begin
  n := 0;
  for B := 250 to 255 do Inc(n);
  WriteLn('Byte to 255: ' + IntToStr(B) + ' after ' + IntToStr(n));
  for B := 3 downto 0 do Inc(n);
  WriteLn('Byte downto 0: ' + IntToStr(B) + ' after ' + IntToStr(n));
  for S := 120 to 127 do Inc(n);
  WriteLn('ShortInt to 127: ' + IntToStr(S) + ' after ' + IntToStr(n));
  for E := clRed to clBlue do Inc(n);
  WriteLn('enum to last: ' + IntToStr(Ord(E)) + ' after ' + IntToStr(n));
  for E := clBlue downto clRed do Inc(n);
  WriteLn('enum downto first: ' + IntToStr(Ord(E)) + ' after ' + IntToStr(n));
  for Bo := False to True do Inc(n);
  if Bo then WriteLn('Boolean to True: True after ' + IntToStr(n));
  for I := MaxInt - 2 to MaxInt do Inc(n);
  WriteLn('Integer to MaxInt: ' + IntToStr(I) + ' after ' + IntToStr(n));
  { below the last value the variable still ends one past the limit }
  for B := 1 to 5 do ;
  WriteLn('Byte to 5: ' + IntToStr(B));
  for E := clRed to clGreen do ;
  WriteLn('enum to middle: ' + IntToStr(Ord(E)));
end.
