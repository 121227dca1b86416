// The final "end." may be left out.
uses SysUtils;
var
  N: Integer;
begin
  N := 6 * 7;
  Logw('answer ' + IntToStr(N));
// expect: answer 42
