var L, M: TStringList; i: Integer;
procedure Dump(const Title: string; X: TStringList);
var k: Integer; S: string;
begin
  S := Title + ' ' + IntToStr(X.Count) + ':';
  for k := 0 to X.Count - 1 do S := S + ' [' + X[k] + ']';
  WriteLn(S);
end;
begin
  L := TStringList.Create;
  if (L.Delimiter = ',') and (L.QuoteChar = '"') and (L.NameValueSeparator = '=') and not L.StrictDelimiter then
    WriteLn('defaults , " =');
  L.Delimiter := ';';
  L.DelimitedText := 'a;b c; "d;e" ;"f""g";;';
  Dump('loose', L);
  WriteLn(L.DelimitedText);
  L.StrictDelimiter := True;
  L.DelimitedText := 'a;b c; d;"e;f"g;';
  Dump('strict', L);
  WriteLn(L.DelimitedText);
  L.QuoteChar := '''';
  L.Clear; L.Add('x y'); L.Add('it''s'); L.Add('p;q');
  WriteLn(L.DelimitedText);
  L.StrictDelimiter := False;
  WriteLn(L.DelimitedText);
  L.Clear; L.Add('');
  WriteLn(L.DelimitedText);
  { CommaText keeps its own delimiter and quotes }
  L.Clear; L.Add('one two'); L.Add('three');
  WriteLn(L.CommaText);
  { name=value lines with another separator }
  L.Clear;
  L.NameValueSeparator := ':';
  L.Add('path:C:\Games'); L.Add('mode:fast');
  WriteLn(L.Values['path'] + ' | ' + L.Names[1] + ' | ' + L.ValueFromIndex[1] + ' | ' + IntToStr(L.IndexOfName('MODE')));
  L.Values['mode'] := 'slow';
  L.ValueFromIndex[0] := 'D:\';
  WriteLn(L.Text);
  { Assign copies the lines and the settings }
  M := TStringList.Create;
  M.Add('old');
  M.Assign(L);
  Dump('assigned', M);
  WriteLn(M.Values['path']);
  M.Assign(M);
  Dump('self', M);
  L.Free; M.Free;
end.
