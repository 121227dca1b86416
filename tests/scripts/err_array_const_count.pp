const
  A: array[0..2] of Integer = (1, 2);
begin
end.
// expect error: 2:31: Number of elements (2) differs from declaration (3)
