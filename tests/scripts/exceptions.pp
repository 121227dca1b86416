// try/except, try/finally, raise, re-raise, "on E: class do", run-time
// errors caught by scripts, RaiseException and the exception functions.
var
  S: string;
  I, Zero: Integer;

procedure Fail(const Msg: string);
begin
  raise Exception.Create(Msg);
end;

function Guarded(N: Integer): string;
begin
  Result := 'ok';
  try
    try
      if N = 1 then Fail('one');
      if N = 2 then Result := IntToStr(10 div Zero);
    finally
      Logw('finally ' + IntToStr(N));
    end;
  except
    on E: EDivByZero do Result := 'div: ' + E.Message;
    on E: Exception do Result := 'caught: ' + E.Message;
  end;
end;

begin
  Zero := 0;
  Logw(Guarded(0));
  Logw(Guarded(1));
  Logw(Guarded(2));
  try
    I := StrToInt('12x');
  except
    on E: EConvertError do Logw(E.ClassName + ': ' + E.Message);
  end;
  try
    RaiseException(erCustomError, 'custom text');
  except
    Logw(IntToStr(Ord(ExceptionType)) + ' ' + ExceptionParam + ' ' + GetExceptionMessage);
    if ExceptionType = erCustomError then Logw('is custom');
  end;
  try
    try
      Fail('inner');
    except
      Logw('first handler');
      raise;
    end;
  except
    on E: Exception do Logw('re-raised ' + E.Message);
  end;
  S := '';
  for I := 1 to 3 do
  begin
    try
      if I = 2 then Continue;
      S := S + IntToStr(I);
    finally
      S := S + 'f';
    end;
  end;
  Logw(S);
  try
    S := Copy('abc', 1, 1);
    S := S + 'x';
  except
    Logw('not reached');
  end;
  Logw(S);
  try
    Fail('plain');
  except
    on E: EConvertError do Logw('wrong');
  else
    Logw('else branch');
  end;
  Logw(ExceptionToString(erDivideByZero, ''));
end.
// expect: finally 0
// expect: ok
// expect: finally 1
// expect: caught: one
// expect: finally 2
// expect: div: Division by zero
// expect: EConvertError: "12x" is an invalid integer
// expect: 24 custom text custom text
// expect: is custom
// expect: first handler
// expect: re-raised inner
// expect: 1ff3f
// expect: ax
// expect: else branch
// expect: Division by zero
