program E;
var
  ok: Integer;
  x: TNoSuchType;
begin
end.
