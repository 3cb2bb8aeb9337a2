unit Setup;
interface
procedure Note(const S: string);
implementation
var Log: TStringList;
    Step: Integer;
procedure Note(const S: string);
begin
  Inc(Step);
  Log.Add(IntToStr(Step) + ' ' + S);
end;
initialization
  Log := TStringList.Create;
  Note('initialization');
  WriteLn('initialized with ' + IntToStr(Log.Count) + ' line')
finalization
  Note('finalization');
  for Step := 0 to Log.Count - 1 do
    WriteLn(Log[Step]);
  Log.Free;
end.
