program PreprocAfterEnd;
{$DEFINE First}
{$IFDEF First}
begin
  WriteLn('first program');
end.
{$ELSE}
begin
  WriteLn('second program');
  {$I not_read_either.inc}
end.
{$ENDIF}
Text after the end is not Pascal: 'no closing quote, { no closing brace
{$I never_opened.inc}
