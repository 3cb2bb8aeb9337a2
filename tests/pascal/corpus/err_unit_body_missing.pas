unit Helpers;
interface
procedure Show;
implementation
begin
  Show;
end.
