var D: Double; I: Integer;
begin
  I := 0;
  D := 1.5 / I;
end.
// expect runtime error: 4:12: Division by zero
