var Digits: set of 0..9;
begin
  Digits := [1, 12];
end.
