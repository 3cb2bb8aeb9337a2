program E;
var i: Integer;
begin
  i := Undefined + 1;
end.
