program Preproc;
{$DEFINE FEATURE}
{$I inc_helper.inc}
begin
  WriteLn(IntToStr(Helper(1)));
{$IFDEF FEATURE}
  WriteLn('feature on');
{$ELSE}
  WriteLn('feature off');
{$ENDIF}
{$IFNDEF OTHER}
  WriteLn('other not defined');
{$ENDIF}
{$IFDEF OTHER}
  this is not Pascal and is skipped 'even with quotes
{$ENDIF}
  // a comment { with braces }
  (* another *) { and one more }
  WriteLn('done');
end.
