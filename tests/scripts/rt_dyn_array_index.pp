var A: array of string;
begin
  SetLength(A, 2);
  A[1] := 'ok';
  Logw(A[1]);
  Logw(A[2]);
end.
// expect: ok
// expect runtime error: 6:9: Index 2 out of range
