program StringEdges;
var
  idx: array[0..7] of Integer;
  cnt: array[0..6] of Integer;
  i, j: Integer;
  line, t, s: string;
  c, d: Char;
begin
  idx[0] := -2147483647 - 1; idx[1] := -5; idx[2] := -1; idx[3] := 0;
  idx[4] := 1; idx[5] := 3; idx[6] := 5; idx[7] := 6;
  cnt[0] := -1; cnt[1] := 0; cnt[2] := 1; cnt[3] := 2;
  cnt[4] := 4; cnt[5] := 100; cnt[6] := 2147483647;
  WriteLn('Copy');
  for i := 0 to 7 do
  begin
    line := IntToStr(idx[i]) + ':';
    for j := 0 to 6 do line := line + ' [' + Copy('Hello', idx[i], cnt[j]) + ']';
    WriteLn(line);
  end;
  WriteLn('Delete');
  for i := 0 to 7 do
  begin
    line := IntToStr(idx[i]) + ':';
    for j := 0 to 6 do
    begin
      t := 'Hello';
      Delete(t, idx[i], cnt[j]);
      line := line + ' [' + t + ']';
    end;
    WriteLn(line);
  end;
  WriteLn('Insert');
  line := '';
  for i := 0 to 7 do
  begin
    t := 'abc';
    Insert('XY', t, idx[i]);
    line := line + ' ' + t;
  end;
  WriteLn(line);
  t := '';
  Insert('x', t, 5);
  s := 'abc';
  Insert('', s, 2);
  WriteLn(t + ' ' + s);
  WriteLn('Pos ' + IntToStr(Pos('lo', 'Hello')) + ' ' + IntToStr(Pos('Hello!', 'Hello')) + ' ' +
    IntToStr(Pos('aa', 'xaaa')) + ' ' + IntToStr(Pos('H', 'Hello')) + ' ' + IntToStr(Pos('o', 'Hello')) + ' ' +
    IntToStr(Pos('l', '')) + ' ' + IntToStr(Pos('L', 'Hello')) + ' ' + IntToStr(Pos('', '')));
  c := 'a';
  d := 'b';
  s := c + d;
  WriteLn(s + ' ' + IntToStr(Length(s)) + ' ' + IntToStr(Length(c + c + c)));
  s := 'x' + c;
  s := s + d + 'y';
  t := c;
  t := t + Chr(Ord(d) + 1);
  WriteLn(s + ' ' + t);
  if c = 'a' then WriteLn('char equals literal');
  if s[2] = c then WriteLn('indexed char equals char');
  if c < d then WriteLn('chars compare by code');
  if c + d = 'ab' then WriteLn('char sum equals string');
  c := #0;
  s := 'a' + c + 'b';
  WriteLn(IntToStr(Length(s)) + ' ' + IntToStr(Ord(s[2])));
  s := StringOfChar(d, 3);
  s[2] := c;
  s[2] := 'Z';
  WriteLn(s + ' ' + IntToStr(Pos(#0, 'a' + #0)) + ' ' + UpperCase(d) + LowerCase('Q'));
  s := 'abc';
  line := '';
  for i := Length(s) downto 1 do line := line + s[i] + IntToStr(Ord(s[i]) - Ord('a'));
  WriteLn(line);
end.
