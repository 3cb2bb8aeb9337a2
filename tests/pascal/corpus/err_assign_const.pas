program E;
const
  Limit = 10;
var
  i: Integer;
begin
  i := Limit;
  Limit := i + 1;
end.
