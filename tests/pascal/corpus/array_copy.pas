type TInts = array of Integer; TRec = record N: Integer; end; TRecs = array of TRec;
var a, b: TInts; r, s: TRecs; i: Integer; line: string;
procedure Show(const Title: string; const X: TInts);
var k: Integer;
begin
  line := Title + ':';
  for k := 0 to High(X) do line := line + ' ' + IntToStr(X[k]);
  WriteLn(line + ' (' + IntToStr(Length(X)) + ')');
end;
begin
  SetLength(a, 5);
  for i := 0 to 4 do a[i] := i * 10;
  b := Copy(a, 1, 3); b[0] := 99; Show('middle', b); Show('source', a);
  Show('whole', Copy(a));
  Show('rest', Copy(a, 3));
  Show('past end', Copy(a, 4, 100));
  Show('negative index', Copy(a, -5, 2));
  Show('empty', Copy(a, 5, 1));
  Show('zero count', Copy(a, 0, 0));
  SetLength(r, 2); r[0].N := 1; r[1].N := 2;
  s := Copy(r, 0, 2); s[0].N := 100;
  WriteLn(IntToStr(r[0].N) + ' ' + IntToStr(s[0].N));
end.
