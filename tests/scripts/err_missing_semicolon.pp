var I: Integer;
begin
  I := 1
  I := 2;
end.
// expect error: 4:3: ';' expected but identifier found
