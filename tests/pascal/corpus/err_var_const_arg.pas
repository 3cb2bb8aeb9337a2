program E;
const
  Start = 1;
var
  n: Integer;
procedure Bump(var x: Integer);
begin
  x := x + 1;
end;
begin
  Bump(n);
  Bump(Start);
end.
