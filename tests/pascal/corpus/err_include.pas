program E;
{$I missing_file.inc}
begin
end.
