var L: TStringList; i: Integer; s: string;
procedure Show;
var k: Integer;
begin
  s := '';
  for k := 0 to L.Count - 1 do s := s + L[k] + '(' + IntToStr(Integer(L.Objects[k] <> nil)) + ') ';
  WriteLn(s);
end;
begin
  L := TStringList.Create;
  L.CommaText := 'a,b,c,d,e';
  L.Objects[0] := L;
  L.Move(0, 3); Show;
  L.Move(4, 0); Show;
  L.Move(2, 2); Show;
  try L.Move(0, 5); except WriteLn(ExceptionParam); end;
  L.Sorted := True;
  try L.Move(0, 1); except WriteLn(ExceptionParam); end;
  s := '';
  for i := -3 to 3 do if Odd(i) then s := s + IntToStr(i) + ' ';
  WriteLn(s);
  L.Free;
end.
