program FloatToStrSmall;
var v: array[0..4] of Double; i: Integer;
begin
  v[0] := 0.00001; v[1] := 0.0000123; v[2] := -0.00005; v[3] := 0.000099999; v[4] := 0.000001;
  for i := 0 to 4 do WriteLn(FloatToStr(v[i]));
end.
