// FloatToStrF in its formats; ties round away from zero.
begin
  Logw(FloatToStrF(1234.5678, ffFixed, 15, 2));
  Logw(FloatToStrF(1234567.5678, ffNumber, 15, 1));
  Logw(FloatToStrF(-1234.5678, ffExponent, 4, 2));
  Logw(FloatToStrF(0.5, ffExponent, 3, 0));
  Logw(FloatToStrF(1234.5678, ffGeneral, 6, 0));
  Logw(FloatToStrF(0.000012346, ffGeneral, 4, 0));
  Logw(FloatToStrF(1e20, ffGeneral, 15, 0));
  Logw(FloatToStrF(2.5, ffFixed, 15, 0) + ' ' + FloatToStrF(0.125, ffFixed, 15, 2) + ' ' + FloatToStrF(1.005, ffFixed, 15, 2));
  Logw(FloatToStrF(0, ffGeneral, 15, 0) + ' ' + FloatToStrF(100, ffGeneral, 15, 0) + ' ' + FloatToStrF(-0.1, ffNumber, 15, 3));
end.
// expect: 1234.57
// expect: 1,234,567.6
// expect: -1.235E+03
// expect: 5.00E-1
// expect: 1234.57
// expect: 1.235E-5
// expect: 1E20
// expect: 3 0.13 1.00
// expect: 0 100 -0.100
