procedure P(A: Integer; B: Integer = 2);
begin
end;
begin
  P;
end.
