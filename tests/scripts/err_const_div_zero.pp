const
  A = 10;
  B = A div (A - 10);
begin
end.
// expect error: 3:9: Division by zero
