program VarParamsIntoOneValue;
type
  TPair = record
    A, B: Integer;
  end;
  TOuter = record
    Inner: TPair;
    Tag: string;
  end;
var
  arr: array[0..2] of Integer;
  p, q: TPair;
  outer, other: TOuter;
  copy: TPair;

procedure Swap(var a, b: Integer);
var t: Integer;
begin
  t := a; a := b; b := t;
end;

procedure SetElementAndOther(var v: Integer);
begin
  arr[1] := 5;
  v := 7;
end;

procedure SetFieldAndOther(var v: Integer);
begin
  p.B := 5;
  v := 7;
end;

procedure ReassignRecord(var v: Integer);
begin
  p := q;
  v := 7;
end;

procedure ReassignOuter(var v: Integer);
begin
  outer := other;
  v := 9;
end;

procedure CopyThenWrite(var v: Integer);
begin
  copy := p;
  v := 11;
end;

procedure ByValueSeesOldValue(var v: Integer; r: TPair);
begin
  v := 12;
  WriteLn('value parameter keeps its copy: ' + IntToStr(r.A));
end;

begin
  arr[0] := 1; arr[1] := 2; arr[2] := 3;
  Swap(arr[0], arr[2]);
  WriteLn('swap static elements: ' + IntToStr(arr[0]) + IntToStr(arr[1]) + IntToStr(arr[2]));
  p.A := 5; p.B := 6;
  Swap(p.A, p.B);
  WriteLn('swap fields: ' + IntToStr(p.A) + IntToStr(p.B));
  arr[0] := 0;
  SetElementAndOther(arr[0]);
  WriteLn('element and direct write: ' + IntToStr(arr[0]) + ' ' + IntToStr(arr[1]));
  p.A := 0;
  SetFieldAndOther(p.A);
  WriteLn('field and direct write: ' + IntToStr(p.A) + ' ' + IntToStr(p.B));
  q.A := 1; q.B := 2;
  ReassignRecord(p.A);
  WriteLn('record reassigned, then field: ' + IntToStr(p.A) + ' ' + IntToStr(p.B) + ' ' + IntToStr(q.A));
  other.Inner.A := 3; other.Inner.B := 4; other.Tag := 'other';
  ReassignOuter(outer.Inner.A);
  WriteLn('nested record reassigned: ' + IntToStr(outer.Inner.A) + ' ' + IntToStr(outer.Inner.B) + ' ' + outer.Tag + ' ' + IntToStr(other.Inner.A));
  p.A := 1;
  CopyThenWrite(p.A);
  WriteLn('copy taken during the call: ' + IntToStr(p.A) + ' ' + IntToStr(copy.A));
  p.A := 1;
  ByValueSeesOldValue(p.A, p);
  WriteLn('after: ' + IntToStr(p.A));
end.
