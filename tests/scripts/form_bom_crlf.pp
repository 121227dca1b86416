// A file saved with a byte order mark and CR LF line ends.
var S: string;
begin
  S := 'Привет';
  Logw(S + ' ' + IntToStr(Length(S)));
  Logw(X);
end.
// expect error: 6:8: Unknown identifier 'X'
