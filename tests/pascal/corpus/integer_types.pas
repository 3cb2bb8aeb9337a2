program IntegerTypes;
var
  src: array[0..14] of Integer;
  i, n, a, b: Integer;
  by: Byte;
  sh: ShortInt;
  wo: Word;
  sm: SmallInt;
  ca, cb: Cardinal;
  big, big2: Int64;
  line: string;
begin
  src[0] := 0; src[1] := 1; src[2] := -1; src[3] := 127; src[4] := 128;
  src[5] := 255; src[6] := 256; src[7] := 32767; src[8] := 32768; src[9] := 65535;
  src[10] := 65536; src[11] := -129; src[12] := -32769; src[13] := 2147483647;
  src[14] := -2147483647 - 1;
  for i := 0 to 14 do
  begin
    n := src[i];
    by := n; sh := n; wo := n; sm := n; ca := n; big := n;
    WriteLn(IntToStr(n) + ': ' + IntToStr(by) + ' ' + IntToStr(sh) + ' ' + IntToStr(wo) + ' ' +
      IntToStr(sm) + ' ' + IntToStr(ca) + ' ' + IntToStr(big));
  end;
  by := 200; by := by + by; sh := -100; sh := sh - 100; wo := 300; wo := wo * wo;
  sm := 20000; sm := sm + sm;
  WriteLn('arithmetic: ' + IntToStr(by) + ' ' + IntToStr(sh) + ' ' + IntToStr(wo) + ' ' + IntToStr(sm));
  ca := 4000000000;
  cb := 3;
  if ca > cb then WriteLn('cardinal compares unsigned');
  WriteLn('cardinal: ' + IntToStr(ca div cb) + ' ' + IntToStr(ca mod 7) + ' ' + IntToStr(ca - cb));
  big := 9223372036854775807;
  big2 := -9223372036854775807 - 1;
  WriteLn('int64 extremes: ' + IntToStr(big) + ' ' + IntToStr(big2));
  big := big + 1;
  WriteLn('int64 wraps: ' + IntToStr(big));
  if big = big2 then WriteLn('to the minimum');
  big := 3037000500;
  big := big * big;
  WriteLn('int64 product: ' + IntToStr(big));
  big := 10000000000;
  WriteLn('int64 div/mod: ' + IntToStr(big div 7) + ' ' + IntToStr(big mod 7) + ' ' + IntToStr(-big div 7) + ' ' + IntToStr(-big mod 7));
  i := 2000000000;
  big := i + i;
  WriteLn('integer sum before widening: ' + IntToStr(big));
  big := i;
  big := big + i;
  WriteLn('int64 sum: ' + IntToStr(big));
  if big > i then WriteLn('int64 compares with integer');
  line := 'div/mod:';
  for a := -7 to 7 do
    if (a mod 7 = 0) or (a = 6) or (a = -6) then
      for b := -3 to 3 do
        if (b = 2) or (b = -2) or (b = 3) or (b = -3) then
          line := line + ' ' + IntToStr(a div b) + '/' + IntToStr(a mod b);
  WriteLn(line);
  n := 1;
  line := 'shl:';
  for i := 0 to 4 do line := line + ' ' + IntToStr(n shl (i * 8 + 7));
  WriteLn(line);
  n := -16;
  line := 'shr:';
  for i := 0 to 4 do line := line + ' ' + IntToStr(n shr (i * 8 + 2));
  WriteLn(line);
  WriteLn('shift mix: ' + IntToStr(5 shl 33) + ' ' + IntToStr($80000000 shr 31) + ' ' + IntToStr((1 shl 31) shr 1) + ' ' + IntToStr(-1 shl 4));
end.
