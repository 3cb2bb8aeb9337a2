program Control;
var
  i, n, total: Integer;
  s: string;

function Classify(x: Integer): string;
begin
  case x of
    0: Result := 'zero';
    1, 2, 3: Result := 'small';
    4..9: Result := 'medium';
  else
    Result := 'large';
  end;
end;

function FirstOver(limit: Integer): Integer;
var k: Integer;
begin
  for k := 1 to 100 do
    if k * k > limit then
    begin
      Result := k;
      Exit;
    end;
  Result := -1;
end;

begin
  for i := 1 to 5 do ;
  WriteLn(IntToStr(i));
  for i := 5 downto 1 do ;
  WriteLn(IntToStr(i));
  for i := 3 to 1 do WriteLn('never');
  WriteLn(IntToStr(i));
  n := 3;
  total := 0;
  for i := 1 to n do
  begin
    if i = 1 then n := 5;
    total := total + 1;
  end;
  WriteLn(IntToStr(total));
  total := 0;
  for i := 1 to 10 do
  begin
    if i mod 2 = 0 then Continue;
    if i > 7 then Break;
    total := total + i;
  end;
  WriteLn(IntToStr(total) + ' ' + IntToStr(i));
  i := 0;
  while i < 10 do i := i + 3;
  WriteLn(IntToStr(i));
  i := 0;
  repeat
    i := i + 1;
    if i = 2 then Continue;
    if i = 4 then Break;
  until i > 10;
  WriteLn(IntToStr(i));
  WriteLn(Classify(0) + ' ' + Classify(2) + ' ' + Classify(7) + ' ' + Classify(-1));
  s := 'beta';
  case s of
    'alpha': WriteLn('A');
    'beta', 'gamma': WriteLn('B or G');
  else
    WriteLn('other');
  end;
  case 'Beta' of
    'beta': WriteLn('case-insensitive?');
  else
    WriteLn('case-sensitive');
  end;
  WriteLn(IntToStr(FirstOver(50)));
  total := 0;
  for i := 1 to 3 do
    try
      if i = 2 then Break;
      total := total + 10;
    finally
      total := total + 1;
    end;
  WriteLn(IntToStr(total) + ' ' + IntToStr(i));
  begin
    WriteLn('no') ; WriteLn('semicolon')
    WriteLn('needed')
  end;
end.
