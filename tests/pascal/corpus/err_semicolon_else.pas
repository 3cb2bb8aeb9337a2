var i: Integer;
begin
  i := 1;
  if i = 1 then
    WriteLn('one');
  else
    WriteLn('other');
end.
