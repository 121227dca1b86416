// SetFloatParam on an integer-coded parameter: the value goes out with
// twelve decimals, which the integer conversion refuses; the script ends.
// device: api_device.txt
// register: 102 = 5
var
  D: Double;
begin
  D := 3;
  SetFloatParam('Mode', D);
  Logw('not reached');
end.
// expect runtime error: 9:3: "3.000000000000" is an invalid integer
// expect register: 102 = 5
