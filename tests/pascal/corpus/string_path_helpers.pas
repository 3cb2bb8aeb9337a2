var n: Integer; L: TStringList; B: Boolean;
begin
  WriteLn(IncludeTrailingPathDelimiter('C:\Games') + ' ' + IncludeTrailingPathDelimiter('C:\Games\') + ' ' + IncludeTrailingBackslash('data/') + ' [' + IncludeTrailingBackslash('') + ']');
  WriteLn(ExcludeTrailingPathDelimiter('C:\Games\') + ' ' + ExcludeTrailingBackslash('data/') + ' ' + ExcludeTrailingPathDelimiter('x'));
  WriteLn(ExtractFileDir('C:\Games\mod\a.txt') + ' | ' + ExtractFileDir('C:\a.txt') + ' | ' + ExtractFileDir('a.txt') + ' | ' + ExtractFileDir('\a.txt') + ' | ' + ExtractFileDir('data/x/y.pak'));
  WriteLn(IntToStr(PosEx('ab', 'abcabc', 2)) + ' ' + IntToStr(PosEx('ab', 'abcabc', 7)) + ' ' + IntToStr(PosEx('', 'abc', 1)) + ' ' + IntToStr(PosEx('a', 'abc', 0)));
  WriteLn(IntToStr(LastDelimiter('\.', 'C:\x\file.tar.gz')) + ' ' + IntToStr(LastDelimiter('/', 'none')));
  WriteLn(UpCase('a') + UpCase('Z') + UpCase('1') + UpCase(#228));
  if TryStrToInt('  42', n) then WriteLn('TryStrToInt ' + IntToStr(n));
  if not TryStrToInt('4x', n) then WriteLn('TryStrToInt failed, kept ' + IntToStr(n));
  if StrToBool('TRUE') and not StrToBool('false') and StrToBool('-1') and not StrToBool('0') then WriteLn('StrToBool ok');
  if TryStrToBool('yes', B) then WriteLn('?') else WriteLn('yes is no boolean');
  WriteLn(IntToStr(MaxInt) + ' ' + IntToStr(MaxInt + 1));
  if FileExists('helper_data\sub\file.txt') and not FileExists('helper_data\sub') then WriteLn('FileExists ok');
  if DirectoryExists('helper_data/sub') and not DirectoryExists('helper_data/sub/file.txt') and not DirectoryExists('helper_data/none') then WriteLn('DirectoryExists ok');
  L := TStringList.Create;
  FreeAndNil(L);
  if L = nil then WriteLn('FreeAndNil ok');
  FreeAndNil(L);
  Assert(L = nil);
  Assert(True, 'never shown');
  WriteLn('asserts passed');
end.
