var S: string; C: Char;
begin
  S := 'abc';
  C := S[4];
end.
// expect runtime error: 4:9: Index 4 out of range
