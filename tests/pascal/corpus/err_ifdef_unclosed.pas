program E;
begin
{$IFDEF Debug}
  WriteLn('debug');
{$ELSE}
  WriteLn('release');
end.
