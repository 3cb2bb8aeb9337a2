program RtArrayIndex;
var
  data: array of Integer;
  i: Integer;

function Sum(n: Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := 0 to n do
    Result := Result + data[k];
end;

begin
  SetLength(data, 3);
  for i := 0 to 2 do data[i] := i + 1;
  WriteLn(IntToStr(Sum(2)));
  try
    WriteLn(IntToStr(Sum(3)));
  finally
    WriteLn('finally before the error escapes');
  end;
  WriteLn('not reached');
end.
