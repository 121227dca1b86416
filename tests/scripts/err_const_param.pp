procedure P(const S: string);
begin
  S := 'x';
end;
begin
end.
// expect error: 3:3: Left side cannot be assigned to
