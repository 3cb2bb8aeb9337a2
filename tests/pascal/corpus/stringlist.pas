program StringListTest;
var
  sl, other: TStringList;
  i: Integer;
  found: Boolean;
begin
  sl := TStringList.Create;
  try
    sl.Add('banana');
    sl.Add('Apple');
    i := sl.Add('cherry');
    WriteLn(IntToStr(i) + ' ' + IntToStr(sl.Count) + ' ' + sl[0] + ' ' + sl.Strings[1]);
    WriteLn(IntToStr(sl.IndexOf('APPLE')) + ' ' + IntToStr(sl.IndexOf('kiwi')));
    sl.Insert(0, 'first');
    sl.Delete(2);
    sl[0] := 'First';
    WriteLn(sl.CommaText);
    sl.Sorted := True;
    WriteLn(sl.CommaText);
    sl.Add('apple');
    WriteLn(IntToStr(sl.Count));
    sl.Duplicates := dupAccept;
    sl.Add('apple');
    WriteLn(IntToStr(sl.Count));
    sl.Duplicates := dupError;
    try
      sl.Add('banana');
    except
      WriteLn('dup: ' + ExceptionParam);
    end;
    try
      sl.Insert(0, 'x');
    except
      WriteLn('sorted insert: ' + ExceptionParam);
    end;
    found := sl.Find('CHERRY', i);
    if found then WriteLn('found at ' + IntToStr(i));
    sl.Sorted := False;
    sl.Clear;
    sl.Text := 'one'#13#10'two'#10'three';
    WriteLn(IntToStr(sl.Count) + ' ' + sl[2]);
    WriteLn(StringReplace(sl.Text, #13#10, '|', [rfReplaceAll]));
    sl.CommaText := 'a,"b c","d""e", g h ,';
    WriteLn(IntToStr(sl.Count) + ' [' + sl[1] + '] [' + sl[2] + '] [' + sl[4] + ']');
    WriteLn(sl.CommaText);
    sl.Clear;
    sl.Add('Path=C:\x');
    sl.Add('Name=mod');
    WriteLn(sl.Values['name'] + ' ' + sl.Names[0]);
    sl.Values['path'] := 'D:\y';
    sl.Values['Name'] := '';
    sl.Values['New'] := 'v';
    WriteLn(sl.CommaText);
    other := TStringList.Create;
    other.Add('z');
    sl.AddStrings(other);
    other.Free;
    WriteLn(IntToStr(sl.Count));
    try
      WriteLn(sl[99]);
    except
      WriteLn(ExceptionParam);
    end;
  finally
    sl.Free;
  end;
  try
    sl.Add('after free');
  except
    WriteLn('used after free');
  end;
end.
