program SetsEnums;
type
  TColor = (clRed, clGreen, clBlue, clYellow);
  TColors = set of TColor;
var
  c: TColor;
  s, t: TColors;
  n: Integer;
begin
  c := clBlue;
  WriteLn(IntToStr(Ord(c)) + ' ' + IntToStr(Ord(Succ(c))) + ' ' + IntToStr(Ord(Pred(c))));
  s := [clRed, clBlue];
  if clBlue in s then WriteLn('blue in');
  if not (clGreen in s) then WriteLn('green out');
  Include(s, clGreen);
  Exclude(s, clRed);
  if (clGreen in s) and not (clRed in s) then WriteLn('include/exclude');
  t := [clGreen, clYellow];
  n := 0;
  for c := clRed to clYellow do
  begin
    if c in s + t then n := n + 1;
    if c in s * t then n := n + 10;
    if c in s - t then n := n + 100;
  end;
  WriteLn(IntToStr(n));
  if s = [clGreen, clBlue] then WriteLn('equal');
  if s <> t then WriteLn('differ');
  s := [];
  if not (clRed in s) then WriteLn('empty');
  if 'b' in ['a', 'b', 'c'] then WriteLn('char in list');
  if 5 in [1, 3, 5] then WriteLn('int in list');
  if c = clYellow then WriteLn('loop var one past? no: ' + IntToStr(Ord(c)));
end.
