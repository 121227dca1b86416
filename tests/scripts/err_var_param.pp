procedure P(var X: Integer);
begin
end;
begin
  P(1 + 2);
end.
// expect error: 5:5: Variable required for var parameter 'X'
