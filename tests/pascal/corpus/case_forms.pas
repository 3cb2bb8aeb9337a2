program CaseForms;
type
  TKind = (kNone, kFile, kFolder, kLink);
var
  i: Integer;
  s, line: string;
  c: Char;
  k: TKind;

function Bucket(n: Integer): string;
begin
  case n of
    -100..-1: Result := 'neg';
    0: Result := 'zero';
    1, 3, 5, 7, 9: Result := 'odd';
    2, 4, 6..8: Result := 'even';
    10..99, 1000: Result := 'big';
  else
    Result := '?';
  end;
end;

function WordCode(const w: string): Integer;
begin
  Result := 0;
  case w of
    'install': Result := 1;
    'uninstall', 'remove': Result := 2;
    '': Result := 3;
  end;
end;

begin
  line := '';
  for i := -101 to 12 do
    if (i < -99) or (i > -2) then line := line + ' ' + Bucket(i);
  WriteLn(line);
  WriteLn(Bucket(99) + ' ' + Bucket(100) + ' ' + Bucket(1000) + ' ' + Bucket(-2147483647 - 1));
  line := '';
  s := 'install,Install,remove,uninstall,,installx';
  while s <> '' do
  begin
    i := Pos(',', s);
    if i = 0 then
    begin
      line := line + IntToStr(WordCode(s));
      s := '';
    end
    else
    begin
      line := line + IntToStr(WordCode(Copy(s, 1, i - 1)));
      Delete(s, 1, i);
      if s = '' then line := line + IntToStr(WordCode(''));
    end;
  end;
  WriteLn(line);
  line := '';
  s := 'aZ5_ '#9'-';
  for i := 1 to Length(s) do
  begin
    c := s[i];
    case c of
      'a'..'z': line := line + 'l';
      'A'..'Z': line := line + 'U';
      '0'..'9': line := line + 'd';
      '_', '-': line := line + 'p';
      #9, ' ': line := line + 's';
    end;
  end;
  WriteLn(line);
  line := '';
  for k := kNone to kLink do
    case k of
      kFile, kLink: line := line + 'F';
      kFolder:
        begin
          line := line + 'D';
          line := line + 'd';
        end;
    else
      line := line + '-';
      line := line + '_';
    end;
  WriteLn(line);
  i := 5;
  case i * 2 + 1 of
    11: WriteLn('expression selector');
  end;
  case i of
    1: WriteLn('one');
  end;
  WriteLn('no match, no else');
end.
