var v: Variant; i: Integer;
begin
  v := 42;
  WriteLn(Format('%d|%5d|%x', [v, v, v]));
  v := 2.5;
  WriteLn(Format('%.2f', [v]));
  v := 'text';
  WriteLn(Format('[%s]', [v]));
  v := True;
  WriteLn(Format('%s', [v]));
  i := Integer(Variant('17')) + 1;
  WriteLn(IntToStr(i));
  v := Variant(3) * 2;
  WriteLn(VarToStr(v));
  v := Null;
  try
    WriteLn(Format('%s', [v]));
  except
    WriteLn(ExceptionParam);
  end;
end.
