program TryFlow;
var
  i, j: Integer;
  log: string;

procedure Note(const s: string);
begin
  log := log + s;
end;

function ExitInFinally(n: Integer): Integer;
begin
  Result := 1;
  try
    Note('a');
    if n > 0 then Exit;
    Result := 2;
  finally
    Note('f');
    Result := Result * 10;
  end;
  Note('x');
end;

function ExitInExcept: string;
begin
  Result := 'start';
  try
    RaiseException(erCustomError, 'e');
  except
    Result := 'handled';
    Exit;
  end;
  Result := 'not reached';
end;

procedure NestedFinally;
begin
  try
    try
      try
        Note('1');
        Exit;
      finally
        Note('2');
      end;
    finally
      Note('3');
    end;
  finally
    Note('4');
  end;
  Note('!');
end;

function FinallyThenHandler: string;
begin
  Result := '';
  try
    try
      RaiseException(erCustomError, 'inner');
    finally
      Result := Result + 'F';
    end;
  except
    Result := Result + 'E:' + ExceptionParam;
  end;
end;

procedure RaiseInHandler;
begin
  try
    try
      RaiseException(erCustomError, 'one');
    except
      Note('h1');
      RaiseException(erCustomError, 'two');
    end;
  except
    Note('h2' + ExceptionParam);
  end;
end;

procedure TryInsideFinally;
begin
  try
    Note('t');
  finally
    try
      RaiseException(erCustomError, 'x');
    except
      Note('c');
    end;
    Note('d');
  end;
end;

begin
  log := '';
  WriteLn(IntToStr(ExitInFinally(1)) + ' ' + IntToStr(ExitInFinally(0)));
  WriteLn(log);
  WriteLn(ExitInExcept);
  log := '';
  NestedFinally;
  WriteLn(log);
  WriteLn(FinallyThenHandler);
  log := '';
  RaiseInHandler;
  WriteLn(log);
  log := '';
  TryInsideFinally;
  WriteLn(log);

  log := '';
  for i := 1 to 5 do
    try
      if i = 2 then Continue;
      if i = 4 then Break;
      Note(IntToStr(i));
    finally
      Note('f');
    end;
  WriteLn('for: ' + log + ' ' + IntToStr(i));

  log := '';
  i := 0;
  while i < 10 do
  begin
    i := i + 1;
    try
      try
        if i = 3 then RaiseException(erCustomError, 'three');
        if i = 5 then Break;
        if i mod 2 = 1 then Continue;
        Note('e' + IntToStr(i));
      except
        Note('x' + IntToStr(i));
        Continue;
      end;
      Note('.');
    finally
      Note('|');
    end;
  end;
  WriteLn('while: ' + log + ' ' + IntToStr(i));

  log := '';
  i := 0;
  repeat
    i := i + 1;
    try
      if i = 2 then Continue;
      Note(IntToStr(i));
    finally
      Note(';');
    end;
  until i >= 3;
  WriteLn('repeat: ' + log);

  log := '';
  for i := 1 to 3 do
  begin
    for j := 1 to 3 do
      try
        if j = 2 then Break;
        Note(IntToStr(i) + IntToStr(j));
      finally
        Note('/');
      end;
    Note(' ');
  end;
  WriteLn('nested loops: ' + log);

  log := '';
  try
    for i := 1 to 3 do
      try
        if i = 2 then RaiseException(erCustomError, 'stop');
        Note(IntToStr(i));
      finally
        Note('f');
      end;
  except
    Note(' caught ' + ExceptionParam + ' at ' + IntToStr(i));
  end;
  WriteLn(log);
end.
