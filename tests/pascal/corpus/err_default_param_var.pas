procedure P(var A: Integer = 1);
begin
end;
begin
end.
