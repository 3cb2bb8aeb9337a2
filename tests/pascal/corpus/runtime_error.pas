program RuntimeError;
var i: Integer;

procedure Inner(n: Integer);
begin
  WriteLn('inner ' + IntToStr(n));
  i := 10 div n;
end;

procedure Outer;
begin
  Inner(0);
end;

begin
  WriteLn('before');
  Outer;
  WriteLn('after');
end.
