// Recursion without end stops with an error instead of crashing.
function Down(N: Integer): Integer;
begin
  Result := Down(N + 1) + 1;
end;
begin
  Logw(IntToStr(Down(0)));
end.
// expect runtime error: 4:13: Stack overflow
