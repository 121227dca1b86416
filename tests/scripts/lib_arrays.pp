// Typed array constants (one and two dimensions, one element, an element
// that starts with a parenthesis), GetArrayLength, SetArrayLength and Odd.
const
  Names: array[0..2] of string = ('a', 'b', 'c');
  Grid: array[1..2, 1..3] of Integer = ((1, 2, 3), (4, 5, 6));
  One: array[0..0] of Integer = (7);
  Mixed: array[0..1] of Integer = ((1 + 2) * 3, 4);
var
  D: array of Integer;
  Local: array[1..2] of Double = (1.5, 2);
  I: Integer;
  S: string;
begin
  for I := Low(Names) to High(Names) do
    S := S + Names[I];
  Logw(S + ' ' + IntToStr(Length(Names)));
  Logw(IntToStr(Grid[2, 3]) + ' ' + IntToStr(Grid[1][2]));
  Logw(IntToStr(One[0]) + ' ' + IntToStr(Mixed[0]) + ' ' + IntToStr(Mixed[1]));
  Logw(FloatToStr(Local[1] + Local[2]));
  SetArrayLength(D, 3);
  D[2] := 5;
  Logw(IntToStr(GetArrayLength(D)) + ' ' + IntToStr(D[2]));
  SetArrayLength(D, 0);
  Logw(IntToStr(GetArrayLength(D)));
  Logw(BoolToStr(Odd(3), True) + ' ' + BoolToStr(Odd(-4), True) + ' ' + BoolToStr(Odd(-7), True));
end.
// expect: abc 3
// expect: 6 2
// expect: 7 9 4
// expect: 3.5
// expect: 3 5
// expect: 0
// expect: True False True
