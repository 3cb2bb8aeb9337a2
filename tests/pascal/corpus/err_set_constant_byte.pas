var Bytes: set of Byte;
begin
  if 300 in [1, 300] then WriteLn('no');
  Bytes := [255, 256];
end.
