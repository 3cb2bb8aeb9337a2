// Integer arithmetic with calls: a 32-bit mixing function called in a loop,
// and naive recursive Fibonacci.
function Mix(h, v: Integer): Integer;
begin
  Result := (h xor v) * 16777619 + (h shr 7);
end;

function Fib(n: Integer): Integer;
begin
  if n < 2 then
    Result := n
  else
    Result := Fib(n - 1) + Fib(n - 2);
end;

var
  i, h: Integer;
begin
  h := -2128831035;
  for i := 1 to 3000000 do
    h := Mix(h, i);
  WriteLn(IntToStr(h));
  WriteLn(IntToStr(Fib(27)));
end.
