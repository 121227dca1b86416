var D: Double;
begin
  D := Sqrt(-1);
end.
// expect runtime error: 3:8: Invalid floating point operation
