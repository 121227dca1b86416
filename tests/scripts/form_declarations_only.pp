// Declarations only, no main block: compiles and runs nothing.
const
  Limit = 10;

procedure Setup;
begin
  Logw('never called');
end;

function Helper(X: Integer): Integer;
begin
  Result := X + Limit;
end;
