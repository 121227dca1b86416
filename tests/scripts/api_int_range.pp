// GetIntParam refuses a displayed value an Integer cannot hold instead of
// wrapping it; the variable keeps its value.
// device: api_device.txt
// register: 105 = 65535
// register: 106 = 32768
// register: 107 = 65535
var
  I: Integer;
  D: Double;
begin
  I := 1;
  try
    GetIntParam('Energy', I);
    Logw('no ' + IntToStr(I));
  except
    on E: ERangeError do Logw('energy ' + E.Message + ' ' + IntToStr(I));
  end;
  try
    GetIntParam('Torque', I);
    Logw('no ' + IntToStr(I));
  except
    on E: ERangeError do Logw('torque ' + E.Message + ' ' + IntToStr(I));
  end;
  if GetFloatParam('Energy', D) then Logw('float ' + FloatToStr(D));
  I := 0;
  GetIntParam('Edge', I);
  Logw('edge ' + IntToStr(I));
end.
// expect: energy Range check error 1
// expect: torque Range check error 1
// expect: float 65535000000
// expect: edge 2147385345
