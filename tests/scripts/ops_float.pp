// Floating point: mixed arithmetic, division, rounding half to even,
// truncation, the standard functions and the float types.
var
  D: Double;
  S: Single;
  E: Extended;
  X: Real;
  Cur: Currency;
begin
  D := 7 / 2;
  Logw(FloatToStr(D));
  D := 1 + 0.5;
  Logw(FloatToStr(D * 2));
  Logw(IntToStr(Round(2.5)) + ' ' + IntToStr(Round(3.5)) + ' ' + IntToStr(Round(-2.5)) + ' ' + IntToStr(Round(2.6)));
  Logw(IntToStr(Trunc(3.9)) + ' ' + IntToStr(Trunc(-3.9)));
  Logw(FloatToStr(Int(3.75)) + ' ' + FloatToStr(Frac(3.75)));
  Logw(FloatToStr(Abs(-1.25)) + ' ' + FloatToStr(Sqr(1.5)) + ' ' + FloatToStr(Sqrt(16)));
  Logw(FloatToStr(Sin(0)) + ' ' + FloatToStr(Cos(0)) + ' ' + FloatToStr(Exp(0)) + ' ' + FloatToStr(Ln(1)));
  Logw(FormatFloat('0.0000', ArcTan(1) * 4));
  S := 0.1;
  Logw(FormatFloat('0.000000000', S));
  E := 1 / 3;
  X := E * 3;
  Logw(FloatToStr(X));
  Cur := 1.23456;
  Logw(FloatToStr(Cur));
  if 0.1 + 0.2 > 0.3 then Logw('binary fractions');
  if 2 < 2.5 then Logw('int < float');
  Logw(FloatToStr(1e20) + ' ' + FloatToStr(1.5e-5) + ' ' + FloatToStr(100));
  Logw(FloatToStr(Max(1, 2.5)) + ' ' + FloatToStr(Power(2, 10)));
end.
// expect: 3.5
// expect: 3
// expect: 2 4 -2 3
// expect: 3 -3
// expect: 3 0.75
// expect: 1.25 2.25 4
// expect: 0 1 1 0
// expect: 3.1416
// expect: 0.100000001
// expect: 1
// expect: 1.2346
// expect: binary fractions
// expect: int < float
// expect: 1E20 1.5E-5 100
// expect: 2.5 1024
