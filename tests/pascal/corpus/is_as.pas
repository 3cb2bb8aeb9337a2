var O: TObject; L: TStringList; S: TStrings; E: Exception;
begin
  L := TStringList.Create;
  L.Add('x');
  O := L;
  if O is TStringList then WriteLn('is TStringList');
  if O is TStrings then WriteLn('is TStrings');
  if O is TObject then WriteLn('is TObject');
  if not (O is Exception) then WriteLn('not Exception');
  S := O as TStrings;
  WriteLn(IntToStr(S.Count) + ' ' + IntToStr((O as TStringList).Count));
  O := nil;
  if not (O is TObject) then WriteLn('nil is nothing');
  L := O as TStringList;
  if L = nil then WriteLn('nil as stays nil');
  O := Exception.Create('boom');
  try
    L := O as TStringList;
  except
    on X: EInvalidCast do WriteLn(X.ClassName + ': ' + X.Message);
  end;
  E := O as Exception;
  WriteLn(E.Message);
  O.Free;
end.
