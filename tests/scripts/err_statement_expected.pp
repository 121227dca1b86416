var I: Integer;
begin
  I;
end.
// expect error: 3:3: Statement expected but expression found
