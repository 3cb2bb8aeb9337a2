program Recursion;
var
  i: Integer;
  line: string;
  calls: Integer;

function IsEven(n: Integer): Boolean; forward;
function IsOdd(n: Integer): Boolean; forward;
procedure Countdown(n: Integer; var acc: string); forward;

function IsEven(n: Integer): Boolean;
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;

function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;

procedure Countdown(n: Integer; var acc: string);
begin
  acc := acc + IntToStr(n);
  if n > 0 then Countdown(n - 1, acc);
  acc := acc + '.';
end;

function Ackermann(m, n: Integer): Integer;
begin
  calls := calls + 1;
  if m = 0 then Result := n + 1
  else if n = 0 then Result := Ackermann(m - 1, 1)
  else Result := Ackermann(m - 1, Ackermann(m, n - 1));
end;

function Fib(n: Integer): Int64;
begin
  if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2);
end;

function Reverse(const s: string): string;
begin
  if Length(s) <= 1 then Result := s
  else Result := Reverse(Copy(s, 2, Length(s) - 1)) + s[1];
end;

function Gcd(a, b: Integer): Integer;
begin
  if b = 0 then Result := a else Result := Gcd(b, a mod b);
end;

function Hanoi(n: Integer; src, dst, via: Char): string;
begin
  if n = 0 then Result := ''
  else Result := Hanoi(n - 1, src, via, dst) + src + dst + ' ' + Hanoi(n - 1, via, dst, src);
end;

function SumDown(n: Integer): Integer;
var local: Integer;
begin
  local := n;
  if n > 0 then Result := SumDown(n - 1) + local else Result := 0;
  if local <> n then Result := -1;
end;

begin
  line := '';
  for i := 0 to 7 do
    if IsEven(i) then line := line + 'E' else if IsOdd(i) then line := line + 'O';
  WriteLn(line);
  if not IsEven(3001) and IsOdd(3001) then WriteLn('3001 is odd');
  line := '';
  Countdown(3, line);
  WriteLn(line);
  calls := 0;
  WriteLn(IntToStr(Ackermann(2, 3)) + ' ' + IntToStr(calls));
  WriteLn(IntToStr(Fib(20)) + ' ' + IntToStr(Fib(1)) + ' ' + IntToStr(Fib(0)));
  WriteLn(Reverse('recursion') + '|' + Reverse('') + '|');
  WriteLn(IntToStr(Gcd(1071, 462)) + ' ' + IntToStr(Gcd(17, 5)));
  WriteLn(Hanoi(3, 'A', 'C', 'B'));
  WriteLn(IntToStr(SumDown(2000)));
end.
