unit Failing;
interface
implementation
var Divisor: Integer;
initialization
  WriteLn('before the error');
  Divisor := 10 div Divisor;
  WriteLn('not reached');
finalization
  WriteLn('finalization runs; ExceptionType is ' + IntToStr(Ord(ExceptionType)));
end.
