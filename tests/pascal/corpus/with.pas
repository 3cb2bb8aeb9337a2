type
  TPoint = record X, Y: Integer; end;
  TLine = record A, B: TPoint; Name: string; end;
var
  L: TLine; P: TPoint; Arr: array[1..3] of TPoint; i: Integer; X: Integer;
  SL: TStringList;

function MakePoint(AX, AY: Integer): TPoint;
begin
  Result.X := AX; Result.Y := AY;
end;

procedure Bump(var Pt: TPoint);
begin
  with Pt do begin X := X + 100; Y := Y + 100; end;
end;

begin
  X := 7;
  with L, A do begin X := 1; Y := 2; Name := 'line'; end;
  with L.B do begin X := 3; Y := 4; end;
  WriteLn(IntToStr(L.A.X) + ',' + IntToStr(L.A.Y) + ',' + IntToStr(L.B.X) + ',' + IntToStr(L.B.Y) + ' ' + L.Name + ' outer X=' + IntToStr(X));
  for i := 1 to 3 do
    with Arr[i] do begin X := i; Y := i * i; end;
  WriteLn(IntToStr(Arr[2].X) + ' ' + IntToStr(Arr[3].Y));
  with MakePoint(5, 6) do WriteLn(IntToStr(X * Y));
  P := L.A;
  with P do X := 50;
  WriteLn(IntToStr(P.X) + ' ' + IntToStr(L.A.X));
  Bump(P);
  WriteLn(IntToStr(P.X) + ' ' + IntToStr(P.Y));
  SL := TStringList.Create;
  with SL do
  try
    Add('b'); Add('a'); Sorted := True;
    WriteLn(IntToStr(Count) + ' ' + Strings[0] + ' ' + Text);
  finally
    Free;
  end;
  with TStringList.Create do
  try
    CommaText := 'x,y,z';
    WriteLn(IntToStr(Count));
  finally
    Free;
  end;
end.
