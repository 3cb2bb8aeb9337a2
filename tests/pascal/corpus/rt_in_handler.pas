program RtInHandler;
var a, b: Integer;
begin
  a := 1;
  b := 0;
  try
    a := a div b;
  except
    WriteLn('first: ' + ExceptionToString(ExceptionType, ExceptionParam));
    a := StrToInt('7') mod b;
  end;
  WriteLn('not reached');
end.
