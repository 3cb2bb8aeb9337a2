program E;
var i: Integer;
begin
  i := 1;
  if i then WriteLn('truthy');
end.
