var S, T: Single; D: Double;
function Half(X: Single): Single;
begin
  Result := X / 2;
end;
begin
  S := 0.1;
  WriteLn(FloatToStr(S));
  D := 0.1;
  WriteLn(FloatToStr(D));
  T := S;
  D := S;
  WriteLn(FloatToStr(T) + ' ' + FloatToStr(D));
  S := 16777217;
  WriteLn(FloatToStr(S));
  WriteLn(FloatToStr(Half(0.3)));
  WriteLn(FloatToStr(1E20) + ' ' + FloatToStr(-2.5E-20) + ' ' + FloatToStr(1.5E300));
end.
