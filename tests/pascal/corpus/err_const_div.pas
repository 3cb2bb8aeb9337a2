program E;
var i: Integer;
begin
  i := 5 div 0;
end.
