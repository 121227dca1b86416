// The parameter routines against a drive: raw and displayed values.
// device: api_device.txt
// register: 100 = 123
// register: 101 = 7
// register: 102 = 5
// register: 104 = 9
// silent: 103
var
  I: Integer;
  D: Double;
  S: string;
  Ok: Boolean;
begin
  if GetParam('Count', I) then Logw('raw ' + IntToStr(I));
  if GetIntParam('Freq', I) then Logw('int ' + IntToStr(I));
  if GetFloatParam('Freq', D) then Logw('float ' + FloatToStr(D));
  if GetStrParam('Freq', S) then Logw('str ' + S);
  I := 12;
  if SetIntParam('Freq', I) then Logw('set int ' + IntToStr(I));
  D := 4.25;
  if SetFloatParam('Freq', D) then Logw('set float');
  S := '2.5';
  if SetStrParam('Freq', S) then Logw('set str');
  I := 300;
  if SetParam('Count', I) then Logw('set raw ' + IntToStr(I));
  I := 500;
  Ok := GetParam('Unknown', I);
  Logw('unknown ' + BoolToStr(Ok, True) + ' ' + BoolToStr((I >= 0) and (I <= 249), True));
  I := -1;
  Ok := GetIntParam('Unknown', I);
  Logw('unknown int ' + BoolToStr(Ok, True) + ' ' + IntToStr(I));
  I := -1;
  Ok := GetIntParam('Offline', I);
  Logw('offline ' + BoolToStr(Ok, True) + ' ' + IntToStr(I));
  S := 'x';
  Ok := SetStrParam('Unknown', S);
  Logw('set unknown ' + BoolToStr(Ok, True));
  if GetIntParam('Level', I) then Logw('level ' + IntToStr(I));
  I := 3;
  if SetIntParam('Mode', I) then Logw('mode set');
end.
// expect: raw 7
// expect: int 12
// expect: float 12.3
// expect: str 12.3
// expect: set int 12
// expect: set float
// expect: set str
// expect: set raw 300
// expect: unknown False True
// expect: unknown int False -1
// expect: offline False -1
// expect: set unknown False
// expect: level 4
// expect: mode set
// expect register: 100 = 25
// expect register: 101 = 300
// expect register: 102 = 3
