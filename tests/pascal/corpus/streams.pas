program Streams;
var
  M, M2: TMemoryStream;
  S: TStringStream;
  L: TStringList;
  Buf: string;
  N: Integer;
begin
  M := TMemoryStream.Create;
  N := M.Write('hello world', 11);
  WriteLn(IntToStr(N) + ' ' + IntToStr(M.Position) + ' ' + IntToStr(M.Size));
  M.Position := 6;
  N := M.Read(Buf, 100);
  WriteLn(IntToStr(N) + ' [' + Buf + '] ' + IntToStr(M.Position));
  WriteLn(IntToStr(M.Seek(-5, soFromEnd)) + ' ' + IntToStr(M.Seek(2, soFromCurrent)) + ' ' + IntToStr(M.Seek(0, soBeginning)));
  N := M.Read(Buf, 5);
  WriteLn(Buf + ' ' + IntToStr(M.Read(Buf, 0)) + ' [' + Buf + ']');
  M.Position := 0;
  M.Write('J', 1);
  M.Position := 13;
  M.Write('!x', 1);
  M.Position := 0;
  M.Read(Buf, M.Size);
  WriteLn(IntToStr(Length(Buf)) + ' ' + Copy(Buf, 1, 11) + ' ' + IntToStr(Ord(Buf[12])) + ' ' + Buf[14]);
  M.Size := 5;
  WriteLn(IntToStr(M.Size) + ' ' + IntToStr(M.Position));
  try
    M.Position := -1;
  except
    WriteLn(ExceptionParam);
  end;
  try
    M.ReadBuffer(Buf, 1);
  except
    WriteLn(ExceptionParam);
  end;
  try
    M.WriteBuffer('ab', 3);
  except
    WriteLn(ExceptionParam);
  end;

  S := TStringStream.Create('line one' + #13#10 + 'line two' + #10 + 'three');
  WriteLn(IntToStr(S.Size) + ' ' + IntToStr(S.Position) + ' ' + S.ReadString(4));
  S.WriteString('!');
  WriteLn(S.DataString);
  S.Position := 0;
  L := TStringList.Create;
  L.LoadFromStream(S);
  WriteLn(IntToStr(L.Count) + ' ' + L[0] + '|' + L[1] + '|' + L[2] + ' ' + IntToStr(S.Position));

  M2 := TMemoryStream.Create;
  L.SaveToStream(M2);
  WriteLn(IntToStr(M2.Size));
  M.Clear;
  WriteLn(IntToStr(M.CopyFrom(M2, 0)) + ' ' + IntToStr(M.Size));
  M2.Position := 5;
  M.Clear;
  WriteLn(IntToStr(M.CopyFrom(M2, 3)) + ' ' + IntToStr(M2.Position));
  M.Position := 0;
  M.Read(Buf, 3);
  WriteLn(Buf);
  try
    M.CopyFrom(M2, 1000);
  except
    WriteLn(ExceptionParam);
  end;
  M2.Free;
  try
    M.CopyFrom(M2, 0);
  except
    WriteLn(ExceptionParam);
  end;
  M.Free;
  S.Free;
  L.Free;
end.
