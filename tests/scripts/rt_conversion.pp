var I: Integer;
begin
  I := StrToInt('twelve');
end.
// expect runtime error: 3:8: "twelve" is an invalid integer
