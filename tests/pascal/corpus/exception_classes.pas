var n: Integer; s: string; a: array of Integer; st: array[1..3] of Integer; D: Double; B: Boolean;
procedure Fail(Step: Integer);
begin
  n := 0;
  s := 'ab';
  case Step of
    1: n := 10 div n;
    2: n := 10 mod n;
    3: n := Ord(s[9]);
    4: a[5] := 1;
    5: st[n + 7] := 1;
    6: D := StrToFloat('1,5');
    7: D := StrToDate('31.31.2020');
    8: s := Format('%d', ['x']);
    9: B := StrToBool('maybe');
    10: RaiseException(erCustomError, 'custom');
    11: raise EConvertError.Create('made by hand');
    12: raise ERangeError.CreateFmt('%s is %d', ['width', 7]);
    13: Assert(n = 1, 'n must be 1');
    14: Assert(False);
  end;
end;
var Step: Integer;
begin
  for Step := 1 to 14 do
    try
      Fail(Step);
    except
      on E: EDivByZero do WriteLn(IntToStr(Step) + ' EDivByZero ' + E.Message);
      on E: ERangeError do WriteLn(IntToStr(Step) + ' ERangeError ' + E.Message);
      on E: EConvertError do WriteLn(IntToStr(Step) + ' EConvertError ' + E.Message);
      on E: EAssertionFailed do WriteLn(IntToStr(Step) + ' EAssertionFailed ' + E.Message);
      on E: Exception do WriteLn(IntToStr(Step) + ' ' + E.ClassName + ' ' + E.Message);
    end;
  { the parent classes catch too, and the old error functions still answer }
  try
    Fail(1);
  except
    on E: EIntError do WriteLn('EIntError ' + E.ClassName + ' ' + ExceptionToString(ExceptionType, ExceptionParam));
  end;
  try
    try
      Fail(6);
    except
      on E: EDivByZero do WriteLn('wrong');
    end;
  except
    WriteLn('passed on: ' + GetExceptionMessage);
  end;
  try
    try
      Fail(1);
    except
      raise;
    end;
  except
    on E: EDivByZero do WriteLn('re-raised as ' + E.ClassName);
  end;
end.
