// Integer operators, precedence, wrap-around on store and the integer types.
var
  I: Integer;
  B: Byte;
  W: Word;
  SI: ShortInt;
  C: Cardinal;
  L: Int64;
begin
  Logw(IntToStr(2 + 3 * 4));
  Logw(IntToStr((2 + 3) * 4));
  Logw(IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2) + ' ' + IntToStr(7 mod -2));
  Logw(IntToStr(1 shl 10) + ' ' + IntToStr(1024 shr 3) + ' ' + IntToStr(1 shl 33));
  Logw(IntToStr(12 and 10) + ' ' + IntToStr(12 or 3) + ' ' + IntToStr(12 xor 10) + ' ' + IntToStr(not 0));
  Logw(IntToStr(- -5) + ' ' + IntToStr(+5) + ' ' + IntToStr(-(3 - 10)));
  I := MaxInt;
  I := I + 1;
  Logw(IntToStr(I));
  B := 250;
  B := B + 10;
  Logw(IntToStr(B));
  W := 0;
  W := W - 1;
  Logw(IntToStr(W));
  SI := 127;
  Inc(SI);
  Logw(IntToStr(SI));
  C := 0;
  Dec(C);
  Logw(IntToStr(C));
  L := 1;
  L := L shl 40;
  Logw(IntToStr(L));
  L := 9223372036854775807;
  Logw(IntToStr(L));
  Logw(IntToStr(Abs(-12)) + ' ' + IntToStr(Sqr(9)) + ' ' + IntToStr(Max(3, 8)) + ' ' + IntToStr(Min(3, 8)));
  Logw(IntToStr(Ord(True)) + ' ' + IntToStr(Ord('A')) + ' ' + IntToStr(Succ(5)) + ' ' + IntToStr(Pred(5)));
  Logw(IntToStr(High(Byte)) + ' ' + IntToStr(Low(ShortInt)) + ' ' + IntToStr(High(Integer)) + ' ' + IntToStr(High(Word)));
  if (3 > 2) and (2 >= 2) and (1 < 2) and (1 <= 1) and (1 <> 2) and not (1 = 2) then
    Logw('compare ok');
end.
// expect: 14
// expect: 20
// expect: -3 -1 1
// expect: 1024 128 2
// expect: 8 15 6 -1
// expect: 5 5 7
// expect: -2147483648
// expect: 4
// expect: 65535
// expect: -128
// expect: 4294967295
// expect: 1099511627776
// expect: 9223372036854775807
// expect: 12 81 8 3
// expect: 1 65 6 4
// expect: 255 -128 2147483647 65535
// expect: compare ok
