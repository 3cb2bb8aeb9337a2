program RecordsArrays;
type
  TPoint = record
    X, Y: Integer;
    Name: string;
  end;
  TLine = record
    A, B: TPoint;
  end;
  TGrid = array[1..3] of Integer;
  TNames = array of string;
var
  p, q: TPoint;
  l1, l2: TLine;
  g, h: TGrid;
  d, e: array of Integer;
  names: TNames;
  m: array[0..1, 0..2] of Integer;
  pts: array of TPoint;
  i: Integer;

function MakePoint(x, y: Integer): TPoint;
begin
  Result.X := x;
  Result.Y := y;
  Result.Name := 'P' + IntToStr(x);
end;

procedure Bump(var pt: TPoint);
begin
  pt.X := pt.X + 100;
end;

function SumArray(const a: array of Integer): Integer;
var k: Integer;
begin
  Result := 0;
  for k := 0 to High(a) do Result := Result + a[k];
end;

begin
  p.X := 1; p.Y := 2; p.Name := 'p';
  q := p;
  q.X := 10;
  WriteLn(IntToStr(p.X) + ' ' + IntToStr(q.X) + ' ' + q.Name);
  l1.A := p;
  l2 := l1;
  l2.A.Y := 99;
  WriteLn(IntToStr(l1.A.Y) + ' ' + IntToStr(l2.A.Y));
  p := MakePoint(7, 8);
  Bump(p);
  WriteLn(p.Name + ' ' + IntToStr(p.X) + ' ' + IntToStr(p.Y));
  g[1] := 1; g[2] := 2; g[3] := 3;
  h := g;
  h[2] := 20;
  WriteLn(IntToStr(g[2]) + ' ' + IntToStr(h[2]) + ' ' + IntToStr(Low(g)) + ' ' + IntToStr(High(g)) + ' ' + IntToStr(Length(g)));
  SetLength(d, 3);
  d[0] := 5; d[1] := 6; d[2] := 7;
  e := d;
  e[0] := 50;
  WriteLn(IntToStr(d[0]) + ' ' + IntToStr(Length(d)) + ' ' + IntToStr(GetArrayLength(e)));
  SetArrayLength(names, 2);
  names[0] := 'a';
  names[1] := 'b';
  SetLength(names, 3);
  WriteLn(names[0] + names[1] + '[' + names[2] + ']' + IntToStr(High(names)));
  WriteLn(IntToStr(SumArray(d)) + ' ' + IntToStr(SumArray([1, 2, 3])));
  m[1, 2] := 12;
  m[0][1] := 1;
  WriteLn(IntToStr(m[1][2] + m[0, 1]));
  SetLength(pts, 2);
  pts[1].X := 4;
  pts[1].Name := 'q';
  WriteLn(IntToStr(pts[1].X) + pts[1].Name + IntToStr(pts[0].X));
  for i := 0 to 2 do
    try
      WriteLn(IntToStr(d[i * 2]));
    except
      WriteLn(ExceptionParam);
    end;
  try
    g[4] := 1;
  except
    WriteLn(ExceptionParam);
  end;
  SetLength(d, 0);
  WriteLn(IntToStr(Length(d)));
end.
