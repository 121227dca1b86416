// Integer arithmetic works in 32 bits when both operands are Integer (or
// narrower); Int64 and Cardinal keep their own widths.
var
  M, I: Integer;
  L: Int64;
  C, D: Cardinal;
begin
  Logw(IntToStr(MaxInt + 1));
  M := 100000;
  Logw(IntToStr(M * M));
  L := M;
  Logw(IntToStr(L * M));
  I := -2147483647 - 1;
  Logw(IntToStr(-I) + ' ' + IntToStr(Abs(I)) + ' ' + IntToStr(I - 1));
  Logw(IntToStr(Sqr(M)));
  C := 4294967295;
  D := 1;
  Logw(IntToStr(C + D));
  if M * M * 2 > 0 then
    Logw('positive')
  else
    Logw('wrapped');
  I := 7;
  Logw(IntToStr(I * 3 div 2) + ' ' + IntToStr(I mod 4));
end.
// expect: -2147483648
// expect: 1410065408
// expect: 10000000000
// expect: -2147483648 -2147483648 2147483647
// expect: 1410065408
// expect: 0
// expect: wrapped
// expect: 10 3
