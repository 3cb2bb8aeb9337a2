program E;
begin
  WriteLn('a');
  NotDeclared('b');
end.
