var S: string;
begin
  S := '';
  S[1] := 'x';
end.
// expect runtime error: 4:3: Index 1 out of range
