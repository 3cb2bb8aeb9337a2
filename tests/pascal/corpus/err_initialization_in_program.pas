program NotAUnit;
initialization
  WriteLn('programs have no initialization part');
end.
