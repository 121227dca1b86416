var A, B: Integer;
begin
  A := 10;
  B := 0;
  Logw('before');
  A := A div B;
  Logw('after');
end.
// expect: before
// expect runtime error: 6:10: Division by zero
