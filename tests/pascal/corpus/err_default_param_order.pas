procedure P(A: Integer = 1; B: Integer);
begin
end;
begin
end.
