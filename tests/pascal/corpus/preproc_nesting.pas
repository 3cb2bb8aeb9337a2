program PreprocNesting;
{$DEFINE Alpha}
var
  trail: string;
begin
  trail := '';
{$IFDEF ALPHA}
  trail := trail + 'a';
  {$IFDEF Beta}
  trail := trail + 'B';
  {$ELSE}
  trail := trail + 'b';
    {$DEFINE Gamma}
    {$IFNDEF Alpha}
  trail := trail + 'X';
    {$ELSE}
  trail := trail + 'n';
    {$ENDIF}
  {$ENDIF}
{$ELSE}
  trail := trail + 'X';
  {$DEFINE Delta}
  {$IFDEF Gamma} trail := trail + 'X'; {$ENDIF}
{$ENDIF}
{$IFDEF gamma}
  trail := trail + 'g';
{$ENDIF}
{$IFDEF Delta}
  trail := trail + 'X';
{$ELSE}
  trail := trail + 'd';
{$ENDIF}
{$UNDEF Alpha}
{$IFNDEF Alpha}
  trail := trail + 'u';
{$ENDIF}
{$IFDEF Nothing}
  {$IFDEF Alpha} {$ELSE} trail := trail + 'X'; {$ENDIF}
  {$IFNDEF Nothing} trail := trail + 'X'; {$ENDIF}
  {$I no_such_file.inc}
{$ELSE}
  trail := trail + 'e';
{$ENDIF}
  WriteLn(trail);
end.
