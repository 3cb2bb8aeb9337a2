program E;
procedure P(value: Integer);
var
  Value: string;
begin
end;
begin
  P(1);
end.
