program EnumSets;
type
  TDay = (dMon, dTue, dWed, dThu, dFri, dSat, dSun);
  TDays = set of TDay;
  TPlan = record
    Name: string;
    Days: TDays;
  end;
var
  names: array[0..6] of string;
  d, e: TDay;
  s, t, u: TDays;
  p, q: TPlan;
  n: Integer;

function Show(x: TDays): string;
var k: TDay;
begin
  Result := '[';
  for k := dMon to dSun do
    if k in x then Result := Result + names[Ord(k)];
  Result := Result + ']';
end;

procedure AddWeekend(var x: TDays);
begin
  x := x + [dSat, dSun];
end;

function Cleared(x: TDays): TDays;
begin
  Exclude(x, dMon);
  x := x - [dTue];
  Result := x;
end;

procedure Next(var x: TDay);
begin
  if x = dSun then x := dMon else x := Succ(x);
end;

begin
  names[0] := 'Mo'; names[1] := 'Tu'; names[2] := 'We'; names[3] := 'Th';
  names[4] := 'Fr'; names[5] := 'Sa'; names[6] := 'Su';
  d := dMon;
  e := Succ(Succ(d));
  WriteLn(IntToStr(Ord(d)) + ' ' + IntToStr(Ord(e)) + ' ' + IntToStr(Ord(Pred(e))) + ' ' + IntToStr(Ord(dSun)) + ' ' + names[Ord(Pred(dSun))]);
  if e = dWed then WriteLn('succ twice is Wed');
  if d <> e then WriteLn('enums differ');
  d := dSat;
  Next(d);
  Next(d);
  WriteLn('wrapped to ' + names[Ord(d)]);
  s := [dMon, dWed, dFri];
  t := [dWed, dThu, dFri, dSat];
  WriteLn('union ' + Show(s + t) + ' diff ' + Show(s - t) + ' ' + Show(t - s) + ' inter ' + Show(s * t));
  u := s;
  Include(u, dMon);
  Include(u, dTue);
  Exclude(u, dSun);
  Exclude(u, dWed);
  WriteLn('include/exclude ' + Show(u) + ' original ' + Show(s));
  AddWeekend(u);
  WriteLn('var param ' + Show(u) + ' value param ' + Show(Cleared(u)) + ' unchanged ' + Show(u));
  d := dTue;
  e := dThu;
  u := [d, e, Succ(e)];
  WriteLn('from variables ' + Show(u));
  u := [];
  WriteLn('empty ' + Show(u) + ' ' + Show(u + []) + ' ' + Show(s * []) + ' ' + Show(s - s));
  if [] = u then WriteLn('empty equals empty');
  if s * t = [dWed, dFri] then WriteLn('equal ignoring order');
  if [dFri, dWed] = [dWed, dFri, dWed] then WriteLn('duplicates do not count');
  if s <> s + [dMon] then WriteLn('wrong') else WriteLn('adding a member changes nothing');
  if not (dSun in s) and (dSun in s + [dSun]) then WriteLn('in binds after +');
  p.Name := 'p';
  p.Days := [dMon];
  q := p;
  Include(q.Days, dSun);
  WriteLn('record copy ' + Show(p.Days) + ' ' + Show(q.Days));
  n := 0;
  for d := dMon to dSun do
    if d in [dMon, dTue, dWed, dThu, dFri] then n := n + 1;
  WriteLn('weekdays ' + IntToStr(n));
  n := 0;
  for d := dSun downto dMon do
  begin
    case d of
      dSat, dSun: n := n + 10;
      dMon..dWed: n := n + 1;
    end;
  end;
  WriteLn('case on enum ' + IntToStr(n));
end.
