program Exceptions;
var
  i: Integer;
  s: string;

procedure Fail(const msg: string);
begin
  RaiseException(erCustomError, msg);
end;

function Safe(n: Integer): string;
begin
  Result := 'ok';
  try
    if n = 0 then Fail('zero');
    Result := IntToStr(100 div n);
  except
    Result := 'caught: ' + ExceptionParam;
  end;
end;

begin
  WriteLn(Safe(4) + ' / ' + Safe(0));
  try
    i := 0;
    i := 10 div i;
  except
    WriteLn(IntToStr(Ord(ExceptionType)) + ' ' + ExceptionParam + ' / ' + ExceptionToString(ExceptionType, ExceptionParam));
  end;
  if ExceptionType = erNoError then WriteLn('cleared after handler');
  try
    try
      Fail('inner');
    finally
      WriteLn('finally runs');
    end;
  except
    WriteLn('outer got ' + ExceptionParam);
  end;
  try
    try
      Fail('first');
    finally
      Fail('second');
    end;
  except
    WriteLn('replaced by ' + ExceptionParam);
  end;
  try
    try
      Fail('again');
    except
      WriteLn('handling ' + ExceptionParam);
      raise;
    end;
  except
    WriteLn('re-raised ' + ExceptionParam);
  end;
  try
    raise Exception.Create('boom');
  except
    WriteLn(GetExceptionMessage);
  end;
  try
    RaiseException(erOutOfRange, 'x');
  except
    WriteLn(ExceptionToString(ExceptionType, ExceptionParam));
  end;
  try
    s := 'abc';
    WriteLn(s[4]);
  except
    WriteLn(ExceptionParam);
  end;
  try
    i := 1;
    if (i <= Length(s)) and (s[i + 10] = 'x') then WriteLn('never');
  except
    WriteLn('both operands evaluated');
  end;
  try
    WriteLn(FloatToStr(StrToFloat('1,5')));
  except
    WriteLn(ExceptionToString(ExceptionType, ExceptionParam));
  end;
  try
    WriteLn(Format('%d', ['text']));
  except
    if ExceptionType = erException then WriteLn('format error is erException');
  end;
  for i := 1 to 3 do
  begin
    try
      if i = 2 then Break;
    except
    end;
  end;
  WriteLn('break in try: ' + IntToStr(i));
  WriteLn('end');
end.
