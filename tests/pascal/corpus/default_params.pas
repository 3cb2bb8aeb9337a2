type TMode = (mFast, mSlow);
function Join(const A: string; const Sep: string = ', '; const B: string = 'end'): string;
begin
  Result := A + Sep + B;
end;
function Scale(X: Integer; Factor: Double = 1.5; Mode: TMode = mSlow): string;
begin
  Result := FloatToStr(X * Factor) + ' ' + IntToStr(Ord(Mode));
end;
procedure Note(Count: Integer = 2 * 3);
begin
  WriteLn('note ' + IntToStr(Count));
end;
procedure Later(N: Integer = 7); forward;
procedure Later(N: Integer);
begin
  WriteLn('later ' + IntToStr(N));
end;
begin
  WriteLn(Join('a'));
  WriteLn(Join('a', ' / '));
  WriteLn(Join('a', '-', 'z'));
  WriteLn(Scale(2) + ' | ' + Scale(2, 2) + ' | ' + Scale(2, 2, mFast));
  Note;
  Note();
  Note(1);
  Later;
  Later(8);
  WriteLn(BoolToStr(True) + ' ' + BoolToStr(False, True) + ' ' + BoolToStr(True, False));
  WriteLn(IntToStr(PosEx('a', 'banana')) + ' ' + IntToStr(PosEx('a', 'banana', 3)));
  WriteLn(IfThen(True, 'yes') + '|' + IfThen(False, 'yes') + '|' + IfThen(False, 'yes', 'no'));
end.
