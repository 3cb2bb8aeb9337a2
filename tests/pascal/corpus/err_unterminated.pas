program E;
begin
  WriteLn('fine');
  WriteLn('no closing quote);
end.
