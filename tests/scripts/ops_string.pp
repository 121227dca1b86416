// Strings and chars: concatenation, comparison, 1-based indexing, writing
// a character, value semantics, the string routines.
var
  S, T: string;
  C: Char;
  A: AnsiString;
  W: WideString;
  U: UnicodeString;
  I: Integer;
begin
  S := 'Hello';
  C := '!';
  T := S + ', ' + 'world' + C;
  Logw(T);
  Logw(S[1] + S[5] + IntToStr(Length(S)));
  T := S;
  T[1] := 'J';
  Logw(S + ' ' + T);
  if 'abc' < 'abd' then Logw('less');
  if 'abc' = 'ab' + 'c' then Logw('equal');
  if ('a' < 'b') and (C = '!') and ('B' > 'A') then Logw('chars');
  Logw(Copy('abcdef', 2, 3) + '|' + Copy('abc', 0, 2) + '|' + Copy('abc', 3, 10) + '|' + Copy('abc', 5, 1) + '|');
  Logw(IntToStr(Pos('cd', 'abcdef')) + ' ' + IntToStr(Pos('x', 'abc')));
  S := 'abcdef';
  Delete(S, 2, 2);
  Logw(S);
  Insert('XY', S, 2);
  Logw(S);
  Logw(UpperCase('MiXed') + ' ' + LowerCase('MiXed'));
  Logw('[' + Trim('  pad  ') + '][' + TrimLeft('  pad  ') + '][' + TrimRight('  pad  ') + ']');
  Logw(StringOfChar('*', 5) + Chr(65) + Chr(66));
  A := 'ansi';
  W := 'wide';
  U := 'uni';
  Logw(A + W + U);
  S := '';
  for I := 1 to 5 do
    S := S + Chr(Ord('a') + I - 1);
  Logw(S);
  Logw('It''s' + #32 + 'quoted' + #$21);
  Logw(IntToStr(Length('')) + ' ' + IntToStr(CompareText('ABC', 'abc')) + ' ' + QuotedStr('x'));
  if SameText('Hello', 'HELLO') then Logw('same text');
  SetLength(S, 2);
  Logw(S);
  C := UpCase('q');
  Logw(C);
end.
// expect: Hello, world!
// expect: Ho5
// expect: Hello Jello
// expect: less
// expect: equal
// expect: chars
// expect: bcd|ab|c||
// expect: 3 0
// expect: adef
// expect: aXYdef
// expect: MIXED mixed
// expect: [pad][pad  ][  pad]
// expect: *****AB
// expect: ansiwideuni
// expect: abcde
// expect: It's quoted!
// expect: 0 0 'x'
// expect: same text
// expect: ab
// expect: Q
