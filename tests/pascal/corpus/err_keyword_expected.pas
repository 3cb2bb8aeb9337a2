program KeywordForKeyword;
var i: Integer;
begin
  for i := 1 do
    WriteLn('never');
end.
