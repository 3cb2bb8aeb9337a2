program E;
procedure Later; forward;
begin
  Later;
end.
