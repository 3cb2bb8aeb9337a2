// Sorting: a TStringList of generated keys, and an integer array with a
// script-side quicksort.
var
  sl: TStringList;
  a: array of Integer;
  i, seed, check: Integer;

function NextRand: Integer;
begin
  seed := seed * 1103515245 + 12345;
  Result := (seed shr 8) and $FFFFFF;
end;

procedure QuickSort(lo, hi: Integer);
var
  i, j, pivot, t: Integer;
begin
  i := lo;
  j := hi;
  pivot := a[(lo + hi) div 2];
  repeat
    while a[i] < pivot do i := i + 1;
    while a[j] > pivot do j := j - 1;
    if i <= j then
    begin
      t := a[i]; a[i] := a[j]; a[j] := t;
      i := i + 1;
      j := j - 1;
    end;
  until i > j;
  if lo < j then QuickSort(lo, j);
  if i < hi then QuickSort(i, hi);
end;

begin
  seed := 42;
  sl := TStringList.Create;
  for i := 1 to 50000 do
    sl.Add('k' + IntToStr(NextRand));
  sl.Sort;
  WriteLn(sl[0] + ' ' + sl[sl.Count - 1]);
  sl.Free;
  SetLength(a, 200000);
  for i := 0 to 199999 do
    a[i] := NextRand;
  QuickSort(0, 199999);
  check := 0;
  for i := 1 to 199999 do
    if a[i - 1] > a[i] then check := check + 1;
  WriteLn(IntToStr(a[0]) + ' ' + IntToStr(a[199999]) + ' ' + IntToStr(check));
end.
