program RtReraise;
var s: string;
begin
  s := 'abc';
  try
    s[5] := 'x';
  except
    WriteLn('logging: ' + ExceptionParam);
    raise;
  end;
  WriteLn('not reached');
end.
