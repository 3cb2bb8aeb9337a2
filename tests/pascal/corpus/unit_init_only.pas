unit Plain;
initialization
  WriteLn('only an initialization part');
end.
