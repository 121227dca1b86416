// Without a device the parameter routines return false; GetParam still
// gives a number from 0 to 249.
var
  I: Integer;
  D: Double;
  S: string;
begin
  I := 1000;
  if not GetParam('Freq', I) and (I >= 0) and (I < 250) then Logw('getparam false');
  if not SetParam('Freq', I) then Logw('setparam false');
  if not GetFloatParam('Freq', D) then Logw('float false');
  S := '1';
  if not SetStrParam('Freq', S) then Logw('str false');
  Wait;
  Sleep;
  Delay(0);
  Delay(-5);
  Delay(20);
  ShowMessage('message');
  Logw('done');
end.
// expect: getparam false
// expect: setparam false
// expect: float false
// expect: str false
// expect: message
// expect: done
