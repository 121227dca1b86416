// Conversion and formatting routines.
var
  I: Integer;
begin
  Logw(Format('%d|%5d|%-5d|%.3d|%x|%.4x|%s|%8s|%-4s|', [42, 42, 42, 7, 255, 255, 'ab', 'right', 'l']));
  Logw(Format('%f|%.1f|%8.3f|%e|%.3e|%g|%n|%.0n', [3.14159, 2.26, -1.5, 1234.5, 0.000123, 0.5, 1234567.891, 999.5]));
  Logw(Format('%s=%d%%', ['pct', 50]));
  Logw(Format('%1:s %0:s', ['world', 'hello']));
  Logw(Format('%*d|%.*f', [4, 7, 2, 1.005]));
  Logw(FormatFloat('0.00', 3.14159) + ' ' + FormatFloat('#,##0.0', 1234567.89) + ' ' + FormatFloat('000', 7) + ' ' + FormatFloat('#.##', 0.5));
  Logw(FormatFloat('0.00;(0.00);zero', -2.5) + ' ' + FormatFloat('0.00;(0.00);zero', 0) + ' ' + FormatFloat('0.###E+00', 12345));
  Logw(FormatFloat('"Total: "0.0" V"', 12.34) + ' ' + FormatFloat('', 2.5) + ' ' + FormatFloat('0', -0.4));
  Logw(IntToHex(255, 4) + ' ' + IntToHex(-1, 4) + ' ' + IntToHex(0, 1));
  Logw(IntToStr(StrToInt('$1F')) + ' ' + IntToStr(StrToInt('0x10')) + ' ' + IntToStr(StrToInt(' -12')) + ' ' + IntToStr(StrToIntDef('zz', -1)));
  Logw(FloatToStr(StrToFloat('2.5e3')) + ' ' + FloatToStr(StrToFloatDef('x', 1.5)) + ' ' + FloatToStr(833.333333333333333));
  Logw(BoolToStr(True) + ' ' + BoolToStr(False, True) + ' ' + IntToStr(StrToInt64('9000000000')));
  Randomize;
  I := Random(10);
  if (I >= 0) and (I < 10) then Logw('random in range');
  if (Random >= 0) and (Random < 1) then Logw('random float');
  if GetTickCount > 0 then Logw('ticks');
end.
// expect: 42|   42|42   |007|FF|00FF|ab|   right|l   |
// expect: 3.14|2.3|  -1.500|1.23450000000000E+003|1.23E-004|0.5|1,234,567.89|1,000
// expect: pct=50%
// expect: hello world
// expect:    7|1.00
// expect: 3.14 1,234,567.9 007 .5
// expect: (2.50) zero 1.234E+04
// expect: Total: 12.3 V 2.5 0
// expect: 00FF FFFFFFFF 0
// expect: 31 16 -12 -1
// expect: 2500 1.5 833.333333333333
// expect: -1 False 9000000000
// expect: random in range
// expect: random float
// expect: ticks
