function F(A, B: Integer): Integer;
begin
  Result := A + B;
end;
begin
  Logw(IntToStr(F(1)));
end.
// expect error: 6:17: Not enough actual parameters for 'F'
