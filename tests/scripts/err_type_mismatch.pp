var I: Integer;
begin
  I := 'abc';
end.
// expect error: 3:8: Incompatible types: 'Integer' and 'String'
