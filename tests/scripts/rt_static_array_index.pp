var A: array[1..3] of Integer; I: Integer;
begin
  I := 0;
  A[I] := 5;
end.
// expect runtime error: 4:4: Index 0 out of range
