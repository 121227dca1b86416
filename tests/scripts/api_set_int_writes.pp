// SetIntParam with 12 on a parameter scaled by 0.1 writes raw 120.
// device: api_device.txt
// register: 100 = 123
var
  V: Integer;
begin
  V := 12;
  if SetIntParam('Freq', V) then Logw('written');
end.
// expect: written
// expect register: 100 = 120
