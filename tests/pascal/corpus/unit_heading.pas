unit uninstall_demo;
begin
WriteLn ('deleting');
{$INCLUDE inc_restore.inc};
WriteLn ('done');
end.
