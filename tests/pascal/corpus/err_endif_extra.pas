program E;
begin
{$IFDEF Debug}
  WriteLn('debug');
{$ENDIF}
{$ENDIF}
end.
