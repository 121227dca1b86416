// Dates and times: EncodeDate/DecodeDate, EncodeTime/DecodeTime,
// FormatDateTime, DateToStr, TimeToStr, Now, Date and Time.
var
  D: TDateTime;
  Y, M, Dd, H, N, S, Ms: Word;
begin
  D := EncodeDate(2024, 2, 29);
  Logw(FloatToStr(D) + ' ' + FormatDateTime('yyyy-mm-dd', D));
  DecodeDate(D + 1, Y, M, Dd);
  Logw(IntToStr(Y) + ' ' + IntToStr(M) + ' ' + IntToStr(Dd));
  D := EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 45);
  DecodeTime(D, H, N, S, Ms);
  Logw(IntToStr(H) + ' ' + IntToStr(N) + ' ' + IntToStr(S) + ' ' + IntToStr(Ms));
  Logw(FormatDateTime('dd.mm.yy hh:nn:ss.zzz', D));
  Logw(FormatDateTime('dddd, d mmmm yyyy (ddd mmm)', D));
  Logw(FormatDateTime('h:mm am/pm', D) + ' ' + FormatDateTime('hh:mm AMPM', D) + ' ' + FormatDateTime('d/m/yyyy', D));
  Logw(FormatDateTime('"day" d ''of'' yyyy', D));
  Logw(DateToStr(D) + ' ' + TimeToStr(D) + ' | ' + FormatDateTime('c', D) + ' | ' + FormatDateTime('c', Int(D)));
  Logw(DateToStr(EncodeDate(1899, 12, 30)) + ' ' + DateToStr(EncodeDate(1, 1, 1)));
  Logw(BoolToStr(Now >= Date, True) + ' ' + BoolToStr((Time >= 0) and (Time < 1), True) + ' ' + BoolToStr(Frac(Date) = 0, True));
  D := EncodeDate(2023, 2, 29);
end.
// expect: 45351 2024-02-29
// expect: 2024 3 1
// expect: 14 7 9 45
// expect: 05.03.24 14:07:09.045
// expect: Tuesday, 5 March 2024 (Tue Mar)
// expect: 2:07 pm 02:07 PM 5.3.2024
// expect: day 5 of 2024
// expect: 05.03.2024 14:07:09 | 05.03.2024 14:07:09 | 05.03.2024
// expect: 30.12.1899 01.01.0001
// expect: True True True
// expect runtime error: 21:8: Invalid argument to date encode
