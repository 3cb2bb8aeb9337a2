program E;
begin
  if then
end.
