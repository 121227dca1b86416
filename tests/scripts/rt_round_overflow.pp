var I: Int64;
begin
  I := Round(1e30);
end.
// expect runtime error: 3:8: Invalid floating point operation
