var n: Integer; E2: Exception;
procedure Fail(const S: string);
begin
  raise Exception.Create(S);
end;
begin
  try
    n := 0; n := 10 div n;
  except
    on E: Exception do WriteLn('1 ' + E.Message + ' ' + ExceptionToString(ExceptionType, ExceptionParam));
  end;
  try
    Fail('custom');
  except
    on Exception do WriteLn('2 no var ' + GetExceptionMessage);
  end;
  try
    try
      Fail('inner');
    except
      on E: Exception do begin WriteLn('3 ' + E.Message); raise; end;
    end;
  except
    on E: Exception do WriteLn('4 reraised ' + E.Message);
  end;
  try
    RaiseException(erCustomError, 'rc');
  except
    on E: TObject do WriteLn('5 TObject ' + E.ClassName);
  end;
  E2 := Exception.Create('made');
  try
    raise E2;
  except
    on E: Exception do begin E.Message := 'changed'; WriteLn('6 ' + E.Message); end;
  else
    WriteLn('never');
  end;
  try
    StrToFloat('x');
  except
    on E: Exception do WriteLn('7 ' + E.Message);
  end;
  Fail('escapes');
end.
