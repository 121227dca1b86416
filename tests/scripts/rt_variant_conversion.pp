var V: Variant; I: Integer;
begin
  V := 'x1';
  I := V;
end.
// expect runtime error: 4:8: "x1" is an invalid integer
