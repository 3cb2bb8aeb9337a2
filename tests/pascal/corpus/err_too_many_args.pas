program E;
var s: string;
begin
  s := Copy('abc', 1, 2, 3);
end.
