program E;
var
  count: Integer;
  name: string;
  Count: Integer;
begin
end.
