program E;
procedure P(var x: Integer);
begin
end;
begin
  P(3);
end.
