var D: Double;
begin
  WriteLn(GetExceptionMessage);
  WriteLn(ExceptionToString(ExceptionType, ExceptionParam));
  WriteLn(ExceptionToString(erNoError, ''));
  try
    D := StrToFloat('abc');
  except
    WriteLn(ExceptionParam);
    WriteLn(GetExceptionMessage);
  end;
  WriteLn(GetExceptionMessage);
end.
