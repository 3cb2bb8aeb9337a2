program StringListObjects;
var
  L, A, B, C: TStringList;
  I: Integer;

function Describe(List: TStringList): string;
var
  K: Integer;
begin
  Result := '';
  for K := 0 to List.Count - 1 do
  begin
    if K > 0 then Result := Result + ',';
    Result := Result + List[K];
    if List.Objects[K] = nil then
      Result := Result + '=nil'
    else
      Result := Result + '=' + TStringList(List.Objects[K]).Strings[0];
  end;
end;

begin
  L := TStringList.Create;
  A := TStringList.Create; A.Add('objA');
  B := TStringList.Create; B.Add('objB');
  C := TStringList.Create; C.Add('objC');
  L.AddObject('c', C);
  L.AddObject('a', A);
  L.Add('n');
  I := L.AddObject('b', B);
  WriteLn(IntToStr(I) + ' ' + Describe(L));
  L.InsertObject(1, 'x', A);
  WriteLn(Describe(L) + ' ' + IntToStr(L.IndexOfObject(A)) + ' ' + IntToStr(L.IndexOfObject(B)) + ' ' + IntToStr(L.IndexOfObject(nil)) + ' ' + IntToStr(L.IndexOfObject(L)));
  L.Sort;
  WriteLn(Describe(L));
  L.Exchange(0, 4);
  WriteLn(Describe(L));
  L.Delete(1);
  L.Objects[0] := B;
  L.Objects[1] := nil;
  WriteLn(Describe(L));
  try
    L.Objects[9] := A;
  except
    WriteLn(ExceptionParam);
  end;
  A.Free;
  if L.Objects[3] <> nil then WriteLn('still referenced');
  try
    WriteLn(TStringList(L.Objects[3]).Strings[0]);
  except
    WriteLn(GetExceptionMessage);
  end;
  // A list that holds itself and two lists holding each other: nothing leaks.
  L.AddObject('self', L);
  B.AddObject('c', C);
  C.AddObject('b', B);
  WriteLn(IntToStr(L.IndexOfObject(L)) + ' ' + IntToStr(L.Count));
  C.Sorted := True;
  I := C.AddObject('objC', A);
  WriteLn(IntToStr(I) + ' ' + IntToStr(C.Count) + ' ' + IntToStr(C.IndexOfObject(A)));
  try
    C.InsertObject(0, 'z', nil);
  except
    WriteLn(ExceptionParam);
  end;
  A := TStringList.Create;
  A.AddStrings(B);
  WriteLn(Describe(A));
  A.Text := 'p' + #13#10 + 'q';
  WriteLn(Describe(A));
end.
