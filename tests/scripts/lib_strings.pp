// StringReplace with its flags, PadL/PadR/PadZ, StrGet/StrSet, Replicate,
// and AnsiUpperCase/AnsiLowerCase beyond ASCII (UTF-8 text).
var
  S: string;
begin
  Logw(StringReplace('a-b-c', '-', '+', []));
  Logw(StringReplace('a-b-c', '-', '+', [rfReplaceAll]));
  Logw(StringReplace('Hello hello', 'HELLO', 'bye', [rfReplaceAll, rfIgnoreCase]));
  Logw(StringReplace('Hello hello', 'HELLO', 'bye', [rfReplaceAll]));
  Logw(StringReplace('aaa', 'a', 'aa', [rfReplaceAll]));
  Logw(StringReplace('abc', '', 'x', [rfReplaceAll]));
  Logw('[' + PadL('7', 3) + '][' + PadR('7', 3) + '][' + PadZ('7', 3) + '][' + PadL('1234', 3) + ']');
  S := 'abc';
  StrSet('X', 2, S);
  Logw(S + ' ' + StrGet(S, 3));
  Logw(Replicate('-', 4) + '|' + Replicate('x', 0) + '|');
  Logw(AnsiUpperCase('привет, ёж! café') + ' ' + AnsiLowerCase('ПРИВЕТ ЁЖ ÀÉ Straße'));
  Logw(UpperCase('ёж abc'));
end.
// expect: a+b-c
// expect: a+b+c
// expect: bye bye
// expect: Hello hello
// expect: aaaaaa
// expect: abc
// expect: [  7][7  ][007][1234]
// expect: aXc c
// expect: ----||
// expect: ПРИВЕТ, ЁЖ! CAFÉ привет ёж àé straße
// expect: ёж ABC
