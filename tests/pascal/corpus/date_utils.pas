var D, T: TDateTime; OK: Boolean;
function Show(X: TDateTime): string;
begin
  Result := FormatDateTime('yyyy-mm-dd hh:nn:ss.zzz', X);
end;
begin
  WriteLn(Show(UnixToDateTime(0)) + ' ' + Show(UnixToDateTime(1700000000)) + ' ' + Show(UnixToDateTime(-86400)));
  WriteLn(IntToStr(DateTimeToUnix(EncodeDate(2020, 1, 1))) + ' ' + IntToStr(DateTimeToUnix(EncodeDateTime(1970, 1, 1, 0, 0, 1, 600))));
  D := EncodeDateTime(2024, 2, 29, 13, 45, 30, 250);
  WriteLn(IntToStr(YearOf(D)) + ' ' + IntToStr(MonthOf(D)) + ' ' + IntToStr(DayOf(D)) + ' ' + IntToStr(HourOf(D)) + ' ' + IntToStr(MinuteOf(D)) + ' ' + IntToStr(SecondOf(D)) + ' ' + IntToStr(MilliSecondOf(D)));
  WriteLn(Show(DateOf(D)) + ' | ' + Show(TimeOf(D)));
  WriteLn(Show(StartOfTheDay(D)) + ' | ' + Show(EndOfTheDay(D)));
  WriteLn(Show(StartOfTheMonth(D)) + ' | ' + Show(EndOfTheMonth(D)));
  WriteLn(Show(StartOfTheYear(D)) + ' | ' + Show(EndOfTheYear(D)));
  WriteLn(IntToStr(DayOfTheWeek(D)) + ' ' + IntToStr(DayOfWeek(D)) + ' ' + IntToStr(DayOfTheYear(D)));
  WriteLn(Show(IncYear(D)) + ' | ' + Show(IncYear(D, -4)));
  WriteLn(Show(IncWeek(D, 2)) + ' | ' + Show(IncDay(D)) + ' | ' + Show(IncDay(D, -60)));
  WriteLn(Show(IncHour(D, 11)) + ' | ' + Show(IncMinute(D, -46)) + ' | ' + Show(IncSecond(D, 30)) + ' | ' + Show(IncMilliSecond(D, 750)));
  T := EncodeDateTime(2024, 3, 10, 13, 45, 29, 0);
  WriteLn(IntToStr(DaysBetween(D, T)) + ' ' + IntToStr(DaysBetween(T, D)) + ' ' + IntToStr(HoursBetween(D, T)) + ' ' + IntToStr(MinutesBetween(D, T)) + ' ' + IntToStr(SecondsBetween(D, T)));
  WriteLn(IntToStr(WeeksBetween(D, T)) + ' ' + IntToStr(MonthsBetween(EncodeDate(2020, 1, 1), EncodeDate(2021, 1, 1))) + ' ' + IntToStr(YearsBetween(EncodeDate(2000, 1, 1), EncodeDate(2024, 6, 1))));
  WriteLn(IntToStr(CompareDate(D, T)) + ' ' + IntToStr(CompareDateTime(T, D)) + ' ' + IntToStr(CompareDate(D, DateOf(D))));
  if SameDate(D, DateOf(D)) and not SameDateTime(D, DateOf(D)) then WriteLn('same date, other time');
  if IsToday(Now) and not IsToday(D) then WriteLn('today');
  OK := TryEncodeDate(2023, 2, 29, T);
  if not OK then WriteLn('no 2023-02-29');
  if TryEncodeDate(2024, 2, 29, T) then WriteLn(Show(T));
  if TryEncodeTime(23, 59, 59, 999, T) then WriteLn(Show(T));
  if not TryEncodeTime(24, 0, 0, 0, T) then WriteLn('no 24:00');
end.
