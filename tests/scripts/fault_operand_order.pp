// Operands are evaluated left to right: s := s + F uses s as it was
// before F changed it, for strings, numbers and concatenations.
var
  S: string;
  N: Integer;

function Grow: string;
begin
  S := S + 'X';
  Result := 'F';
end;

function Bump: Integer;
begin
  N := N + 100;
  Result := 1;
end;

begin
  S := 'ab';
  S := S + Grow;
  Logw(S);
  S := 'ab';
  S := S + '-' + Grow + '-';
  Logw(S);
  S := 'ab';
  S := S + IntToStr(Length(S)) + UpperCase(S);
  Logw(S);
  N := 1;
  N := N + Bump;
  Logw(IntToStr(N));
end.
// expect: abF
// expect: ab-F-
// expect: ab2AB
// expect: 2
