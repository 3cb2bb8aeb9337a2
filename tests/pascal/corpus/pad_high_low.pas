type TColor = (clRed, clGreen, clBlue);
  TArr = array[2..5] of Integer;
var B: Byte; S: ShortInt; W: Word; I: Integer; C: Cardinal; E: TColor; Bo: Boolean; Ch: Char;
begin
  WriteLn('[' + PadL('ab', 5) + '][' + PadR('ab', 5) + '][' + PadZ('12', 5) + ']');
  WriteLn('[' + PadL('abcdef', 3) + '][' + PadR('', 2) + '][' + PadZ('-1', 4) + '][' + PadL('x', -3) + ']');
  WriteLn(IntToStr(Low(B)) + '..' + IntToStr(High(B)));
  WriteLn(IntToStr(Low(S)) + '..' + IntToStr(High(S)));
  WriteLn(IntToStr(Low(W)) + '..' + IntToStr(High(W)));
  WriteLn(IntToStr(Low(I)) + '..' + IntToStr(High(I)));
  WriteLn(IntToStr(Low(C)) + '..' + IntToStr(High(C)));
  WriteLn(IntToStr(Ord(Low(E))) + '..' + IntToStr(Ord(High(E))));
  if High(Bo) and not Low(Bo) then WriteLn('Boolean False..True');
  WriteLn(IntToStr(Ord(High(Ch))));
  { type names }
  WriteLn(IntToStr(High(Byte)) + ' ' + IntToStr(Low(ShortInt)) + ' ' + IntToStr(High(Integer)));
  WriteLn(IntToStr(Ord(High(TColor))) + ' ' + IntToStr(Low(TArr)) + ' ' + IntToStr(High(TArr)));
  WriteLn(IntToStr(MaxInt));
  for E := Low(TColor) to High(TColor) do B := B + 1;
  WriteLn(IntToStr(B));
end.
