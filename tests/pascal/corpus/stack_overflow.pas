program StackOverflow;
function Forever(n: Integer): Integer;
begin
  Result := Forever(n + 1);
end;
begin
  WriteLn('start');
  try
    Forever(0);
  except
    WriteLn('caught: ' + ExceptionToString(ExceptionType, ExceptionParam));
  end;
  Forever(0);
end.
