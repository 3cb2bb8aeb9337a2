program CopySemantics;
type
  TStatic = array[1..3] of Integer;
  TDyn = array of Integer;
  TBox = record
    Tag: string;
    Fixed: TStatic;
    Shared: TDyn;
  end;
  TBoxes = array[0..1] of TBox;
  TMatrix = array[0..1] of TStatic;
var
  a, b: TBox;
  boxes, boxes2: TBoxes;
  dyn: array of TBox;
  dyn2: array of TBox;
  m, m2: TMatrix;
  row: TStatic;
  i: Integer;

function Show(const x: TBox): string;
var k: Integer;
begin
  Result := x.Tag + ':';
  for k := 1 to 3 do Result := Result + IntToStr(x.Fixed[k]);
  Result := Result + '/';
  for k := 0 to High(x.Shared) do Result := Result + IntToStr(x.Shared[k]);
end;

procedure ChangeCopy(x: TBox);
begin
  x.Tag := 'changed';
  x.Fixed[1] := 9;
  x.Shared[0] := 9;
end;

procedure ChangeVar(var x: TBox);
begin
  x.Tag := 'var';
  x.Fixed[2] := 8;
end;

function Doubled(x: TStatic): TStatic;
var k: Integer;
begin
  for k := 1 to 3 do x[k] := x[k] * 2;
  Result := x;
end;

function Fresh: TBox;
begin
  Result.Tag := 'fresh';
  SetLength(Result.Shared, 1);
end;

begin
  a.Tag := 'a';
  a.Fixed[1] := 1; a.Fixed[2] := 2; a.Fixed[3] := 3;
  SetLength(a.Shared, 2);
  a.Shared[0] := 4; a.Shared[1] := 5;
  b := a;
  b.Tag := 'b';
  b.Fixed[1] := 7;
  b.Shared[1] := 6;
  WriteLn('record copy: ' + Show(a) + ' ' + Show(b));
  SetLength(b.Shared, 3);
  b.Shared[0] := 0;
  WriteLn('after SetLength: ' + Show(a) + ' ' + Show(b));
  ChangeCopy(a);
  WriteLn('value param: ' + Show(a));
  ChangeVar(a);
  WriteLn('var param: ' + Show(a));
  boxes[0] := a;
  boxes2 := boxes;
  boxes2[0].Fixed[3] := 0;
  boxes2[0].Tag := 'z';
  WriteLn('array of records: ' + Show(boxes[0]) + ' ' + Show(boxes2[0]));
  SetLength(dyn, 2);
  dyn[0].Tag := 'd0';
  dyn2 := dyn;
  dyn2[0].Tag := 'shared';
  dyn2[1].Fixed[1] := 5;
  WriteLn('dynamic array of records: ' + dyn[0].Tag + ' ' + IntToStr(dyn[1].Fixed[1]));
  a := dyn[0];
  a.Tag := 'copied out';
  WriteLn('element copied out: ' + dyn[0].Tag + ' ' + a.Tag);
  m[0][1] := 1; m[1][3] := 3;
  m2 := m;
  m2[1][3] := 30;
  row := m[1];
  row[1] := 10;
  WriteLn('array of arrays: ' + IntToStr(m[1][3]) + ' ' + IntToStr(m2[1][3]) + ' ' + IntToStr(m[1][1]) + ' ' + IntToStr(row[1]));
  row := Doubled(m[1]);
  WriteLn('static by value: ' + IntToStr(m[1][3]) + ' ' + IntToStr(row[3]));
  a := Fresh;
  WriteLn('function result: ' + Show(a));
  b := Fresh;
  b.Shared[0] := 1;
  WriteLn('separate results: ' + Show(a) + ' ' + Show(b));
  for i := 0 to 1 do
  begin
    boxes[i] := Fresh;
    boxes[i].Fixed[1] := i;
  end;
  WriteLn('filled in loop: ' + Show(boxes[0]) + ' ' + Show(boxes[1]));
end.
