// String building with Copy, Pos and concatenation.
var
  s, word, acc: string;
  i, p, count, total: Integer;
begin
  total := 0;
  for i := 1 to 20000 do
  begin
    s := '';
    for p := 1 to 20 do
      s := s + 'item' + IntToStr(p) + ',';
    count := 0;
    acc := '';
    while Length(s) > 0 do
    begin
      p := Pos(',', s);
      word := Copy(s, 1, p - 1);
      s := Copy(s, p + 1, Length(s) - p);
      if Pos('1', word) > 0 then
      begin
        count := count + 1;
        acc := acc + Copy(word, 5, 2);
      end;
    end;
    total := total + count + Length(acc);
  end;
  WriteLn(IntToStr(total));
end.
