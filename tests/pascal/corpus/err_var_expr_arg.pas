program E;
var
  n: Integer;
function Twice(var x: Integer): Integer;
begin
  Result := x * 2;
end;
begin
  n := Twice(n) + Twice(n + 1);
end.
