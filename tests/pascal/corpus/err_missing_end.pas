program E;
var i: Integer;
begin
  for i := 1 to 3 do
  begin
    WriteLn(IntToStr(i));
end.
