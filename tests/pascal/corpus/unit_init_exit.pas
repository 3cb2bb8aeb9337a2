unit Early;
interface
implementation
var Done: Boolean;
initialization
  WriteLn('start');
  if not Done then
    Exit;
  WriteLn('not reached');
finalization
  WriteLn('finalization after Exit');
end.
