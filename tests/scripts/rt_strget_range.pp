var
  S: string;
begin
  S := 'ab';
  Logw(StrGet(S, 3));
end.
// expect runtime error: 5:8: Index 3 out of range
