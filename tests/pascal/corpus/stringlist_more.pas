program StringListMore;
var
  l: TStringList;
  i: Integer;
  line: string;

procedure ShowFind(const s: string);
var at: Integer;
begin
  if l.Find(s, at) then line := line + ' +' + IntToStr(at)
  else line := line + ' -' + IntToStr(at);
end;

procedure Expect(const what: string);
begin
  WriteLn(what + ': ' + IntToStr(l.Count) + ' [' + l.CommaText + ']');
end;

begin
  l := TStringList.Create;
  l.CommaText := 'pear,Apple,banana,Cherry,apricot';
  l.Sort;
  Expect('sort ignores case');
  l.Sorted := True;
  line := 'find:';
  ShowFind('BANANA');
  ShowFind('b');
  ShowFind('zzz');
  ShowFind('');
  ShowFind('apple');
  WriteLn(line);
  i := l.Add('Banana');
  WriteLn('dupIgnore returns ' + IntToStr(i) + ', count ' + IntToStr(l.Count));
  i := l.Add('date');
  WriteLn('sorted add at ' + IntToStr(i));
  WriteLn('indexof ' + IntToStr(l.IndexOf('CHERRY')) + ' ' + IntToStr(l.IndexOf('cherr')));
  try
    l[0] := 'zebra';
  except
    WriteLn('assign on sorted list raises');
  end;
  l.Sorted := False;
  l.Duplicates := dupError;
  l.Add('pear');
  WriteLn('dupError ignored when unsorted: ' + IntToStr(l.Count));
  l.Exchange(0, 1);
  WriteLn('exchange: ' + l[0] + ' ' + l[1]);
  l.Add('Apple');
  WriteLn('indexof finds first: ' + IntToStr(l.IndexOf('APPLE')));
  l.Clear;
  l.Text := 'a'#13#10;
  Expect('trailing break');
  l.Text := '';
  WriteLn('empty text: ' + IntToStr(l.Count));
  l.CommaText := 'x';
  l.CommaText := '""';
  WriteLn('quoted empty: ' + IntToStr(l.Count) + ' [' + l[0] + ']');
  l.CommaText := 'a"b,"c"d';
  WriteLn('quote inside: ' + IntToStr(l.Count) + ' [' + l[0] + '] [' + l[1] + '] [' + l[2] + ']');
  l.Clear;
  l.Add('key=value=more');
  l.Add('novalue');
  l.Add('Key=second');
  WriteLn('names: [' + l.Names[0] + '] [' + l.Names[1] + '] [' + l.Values['KEY'] + '] [' + l.Values['novalue'] + '] [' + l.Values['missing'] + ']');
  WriteLn('indexofname: ' + IntToStr(l.IndexOfName('key')) + ' ' + IntToStr(l.IndexOfName('novalue')) + ' ' + IntToStr(l.IndexOfName('KEY')));
  l.Values['KEY'] := 'new';
  l.Values['novalue'] := '1';
  l.Delete(1);
  WriteLn('values: ' + l.Text);
  try
    l.Delete(l.Count);
  except
    WriteLn('delete past the end raises');
  end;
  try
    l.Exchange(0, -1);
  except
    WriteLn('exchange out of range raises');
  end;
  l.Free;
end.
