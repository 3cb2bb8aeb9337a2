program Dates;
var
  D, T: TDateTime;
  Y, M, Dd, H, N, S, Ms: Word;

procedure Check(const Text: string);
begin
  try
    WriteLn(DateTimeToStr(StrToDateTime(Text)));
  except
    WriteLn(ExceptionParam);
  end;
end;

begin
  D := EncodeDate(2024, 2, 29);
  WriteLn(DateToStr(D) + ' ' + BoolToStr(StrToDate(DateToStr(D)) = D));
  WriteLn(DateToStr(StrToDate('1.3.2024')) + ' ' + DateToStr(StrToDate(' 31 . 12 . 1999 ')));
  WriteLn(BoolToStr(StrToDate('5.6') = EncodeDate(StrToInt(FormatDateTime('yyyy', Date)), 6, 5)));
  WriteLn(DateToStr(StrToDate('01.01.0001')) + ' ' + DateToStr(StrToDate('31.12.9999')));
  T := StrToTime('13:05:09');
  WriteLn(TimeToStr(T) + ' ' + BoolToStr(T = EncodeTime(13, 5, 9, 0)));
  WriteLn(FormatDateTime('hh:nn:ss.zzz', StrToTime('7:08:09.250')) + ' ' + TimeToStr(StrToTime('23:59')));
  WriteLn(TimeToStr(StrToTime('12 AM')) + ' ' + TimeToStr(StrToTime('12:30 pm')) + ' ' + TimeToStr(StrToTime('1:02:03 PM')));
  D := EncodeDateTime(2023, 11, 5, 18, 45, 30, 0);
  WriteLn(DateTimeToStr(D) + ' ' + BoolToStr(StrToDateTime(DateTimeToStr(D)) = D));
  Check('24.12.2023 20:15');
  Check('24.12.2023');
  Check('08:30:00');
  Check('31.02.2023');
  Check('abc');
  Check('1.2.3.4');
  Check('24.12.2023 25:00');
  Check('1.');
  try
    D := StrToDate('12/24/2023');
  except
    WriteLn(IntToStr(Ord(ExceptionType)) + ' ' + GetExceptionMessage);
  end;
  try
    T := StrToTime('10:60');
  except
    WriteLn(ExceptionParam);
  end;
  WriteLn(DateToStr(StrToDateDef('nope', EncodeDate(2000, 1, 1))) + ' ' + TimeToStr(StrToTimeDef('1:2:3', 0)));
  WriteLn(DateTimeToStr(StrToDateTimeDef('', EncodeDate(2001, 2, 3))));
  if TryStrToDate('29.02.2023', D) then WriteLn('accepted') else WriteLn('rejected');
  if TryStrToTime('06:07', T) then WriteLn(TimeToStr(T));
  if TryStrToDateTime('02.03.2004 05:06:07', D) then WriteLn(DateTimeToStr(D));

  D := EncodeDateTime(2024, 1, 31, 10, 20, 0, 0);
  WriteLn(DateTimeToStr(IncMonth(D, 1)) + ' | ' + DateTimeToStr(IncMonth(D, 13)) + ' | ' + DateTimeToStr(IncMonth(D, -2)));
  WriteLn(DateToStr(IncMonth(EncodeDate(2024, 3, 31), -1)) + ' ' + DateToStr(IncMonth(EncodeDate(2024, 5, 15), -17)));
  try
    D := IncMonth(EncodeDate(9999, 12, 1), 1);
  except
    WriteLn(ExceptionParam);
  end;
  WriteLn(BoolToStr(IsLeapYear(2000)) + ' ' + BoolToStr(IsLeapYear(1900)) + ' ' + BoolToStr(IsLeapYear(2024)) + ' ' + BoolToStr(IsLeapYear(2023)));
  WriteLn(IntToStr(DaysInAMonth(2024, 2)) + ' ' + IntToStr(DaysInAMonth(2023, 2)) + ' ' + IntToStr(DaysInAMonth(2023, 4)) + ' ' + IntToStr(DaysInMonth(EncodeDate(2023, 12, 3))));
  try
    Y := DaysInAMonth(2023, 13);
  except
    WriteLn(ExceptionParam);
  end;
  DecodeDateTime(EncodeDateTime(1999, 12, 31, 23, 59, 58, 999), Y, M, Dd, H, N, S, Ms);
  WriteLn(Format('%d-%d-%d %d:%d:%d.%d', [Y, M, Dd, H, N, S, Ms]));
  try
    D := EncodeDateTime(2023, 2, 29, 0, 0, 0, 0);
  except
    WriteLn(ExceptionParam);
  end;
end.
