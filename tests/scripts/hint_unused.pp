// Hints do not stop a script.
procedure P;
var
  Unused: Integer;
  Used: Integer;
begin
  Used := 1;
  Logw(IntToStr(Used));
end;

begin
  P;
end.
// expect hint: 4:3: Variable 'Unused' is declared but never used
// expect: 1
