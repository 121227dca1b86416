procedure Outer;
  procedure Inner;
  begin
  end;
begin
end;
begin
end.
// expect error: 2:13: Nested routines are not supported
