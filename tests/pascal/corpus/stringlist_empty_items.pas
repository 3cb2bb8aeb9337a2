program StringListEmptyItems;
var l: TStringList;
begin
  l := TStringList.Create;
  l.CommaText := 'x,,y';
  WriteLn(IntToStr(l.Count) + ' [' + l.CommaText + ']');
  l.CommaText := ',';
  WriteLn(IntToStr(l.Count) + ' [' + l.CommaText + ']');
  l.Clear;
  l.Add('');
  WriteLn('[' + l.CommaText + ']');
  l.Free;
end.
