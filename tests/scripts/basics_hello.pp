// The smallest program: output through ShowMessage and Logw.
program Hello;
var
  I, Sum: Integer;
  S: string;
begin
  Sum := 0;
  for I := 1 to 10 do
    Sum := Sum + I;
  ShowMessage('Sum ' + IntToStr(Sum));
  S := 'a';
  S := S + 'b' + IntToStr(3);
  Logw(S);
end.
// expect: Sum 55
// expect: ab3
