program BigSets;
{ Sets past 64 values: characters, bytes and a large enumeration. }
type
  TCharSet = set of Char;
  TByteSet = set of Byte;
  TOption = (
    o00, o01, o02, o03, o04, o05, o06, o07, o08, o09,
    o10, o11, o12, o13, o14, o15, o16, o17, o18, o19,
    o20, o21, o22, o23, o24, o25, o26, o27, o28, o29,
    o30, o31, o32, o33, o34, o35, o36, o37, o38, o39,
    o40, o41, o42, o43, o44, o45, o46, o47, o48, o49,
    o50, o51, o52, o53, o54, o55, o56, o57, o58, o59,
    o60, o61, o62, o63, o64, o65, o66, o67, o68, o69,
    o70, o71, o72, o73, o74, o75, o76, o77, o78, o79);
  TOptions = set of TOption;
  TEntry = record
    Name: string;
    Allowed: TCharSet;
  end;
var
  Letters, Digits, Safe, Seen: TCharSet;
  Ports: TByteSet;
  Opts: TOptions;
  o: TOption;
  E1, E2: TEntry;
  i, n: Integer;
  s: string;

function IsSafeName(const Name: string; const Allowed: TCharSet): Boolean;
var
  k: Integer;
begin
  Result := Name <> '';
  for k := 1 to Length(Name) do
    if not (Name[k] in Allowed) then
      Result := False;
end;

function Describe(const S: TCharSet): string;
var
  k: Integer;
begin
  Result := '';
  for k := 0 to 255 do
    if Chr(k) in S then
      Result := Result + Chr(k);
end;

function ListBytes(const S: TByteSet): string;
var
  k: Integer;
begin
  Result := '';
  for k := 0 to 255 do
    if k in S then
    begin
      if Result <> '' then
        Result := Result + ' ';
      Result := Result + IntToStr(k);
    end;
end;

begin
  Letters := ['a'..'z', 'A'..'Z'];
  Digits := ['0'..'9'];
  Safe := Letters + Digits + ['_', '-', '.'];
  if IsSafeName('Truck_Mod-2.1', Safe) then
    WriteLn('safe name');
  if not IsSafeName('bad name!', Safe) then
    WriteLn('unsafe name');
  if not IsSafeName('', Safe) then
    WriteLn('empty name');

  Seen := [];
  s := 'Hello, World 2024';
  for i := 1 to Length(s) do
    Include(Seen, s[i]);
  WriteLn('[' + Describe(Seen) + ']');
  WriteLn(Describe(Seen * Letters));
  WriteLn('[' + Describe(Seen - Letters - Digits) + ']');
  if Seen * Digits <= ['0'..'4'] then
    WriteLn('digits below 5');
  if not (Safe >= Seen) then
    WriteLn('not all safe');

  Ports := [80, 8..10, 255];
  Include(Ports, 64);
  Include(Ports, 63);
  Exclude(Ports, 9);
  WriteLn(ListBytes(Ports));
  n := 0;
  for i := -10 to 300 do
    if i in Ports then
      n := n + 1;
  WriteLn(IntToStr(n));

  E1.Name := 'first';
  E1.Allowed := Digits;
  E2 := E1;
  Include(E2.Allowed, 'x');
  E2.Name := 'second';
  WriteLn(E1.Name + ': ' + Describe(E1.Allowed));
  WriteLn(E2.Name + ': ' + Describe(E2.Allowed));

  Opts := [o00, o63, o64, o79];
  Exclude(Opts, o63);
  s := '';
  for o := o00 to o79 do
    if o in Opts then
    begin
      if s <> '' then
        s := s + ',';
      s := s + IntToStr(Ord(o));
    end;
  WriteLn(s);
  if Opts = [o79, o64, o00] then
    WriteLn('options equal');
  if [o64] <= Opts then
    WriteLn('o64 set');
end.
