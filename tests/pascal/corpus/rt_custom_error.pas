program RtCustomError;

procedure Check(ok: Boolean; const what: string);
begin
  if not ok then
    RaiseException(erCustomError, 'check failed: ' + what);
end;

begin
  try
    Check(False, 'handled');
  except
    WriteLn('caught ' + ExceptionParam);
  end;
  Check(True, 'passes');
  Check(1 > 2, 'escapes');
  WriteLn('not reached');
end.
