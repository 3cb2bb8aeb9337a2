program E;
var i: Integer;
procedure Nothing;
begin
end;
begin
  i := Nothing;
end.
