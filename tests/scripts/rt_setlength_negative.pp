var A: array of Integer; N: Integer;
begin
  N := -1;
  SetLength(A, N);
end.
// expect runtime error: 4:3: Invalid length -1
