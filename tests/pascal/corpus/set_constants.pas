type TColor = (clRed, clGreen, clBlue);
const
  Vowels = ['a', 'e', 'i', 'o', 'u'];
  Small = [1, 3, 5];
  Warm = [clRed];
  Digits = ['0'..'9'];
var s: string; i, n: Integer; c: TColor;
begin
  s := 'mod installer 2026'; n := 0;
  for i := 1 to Length(s) do
    if s[i] in Vowels then n := n + 1;
  WriteLn(IntToStr(n));
  n := 0;
  for i := 1 to Length(s) do
    if s[i] in Digits then n := n + 1;
  WriteLn(IntToStr(n));
  if 3 in Small then WriteLn('3 small');
  if not (4 in Small) then WriteLn('4 not small');
  c := clRed;
  if c in Warm then WriteLn('red is warm');
  if not (clBlue in Warm) then WriteLn('blue is not');
end.
