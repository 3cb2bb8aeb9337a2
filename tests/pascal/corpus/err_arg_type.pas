program E;
procedure Show(n: Integer);
begin
end;
begin
  Show(1);
  Show('one');
end.
