// Values the register cannot hold under its coding are refused: the routine
// gives False, logs why and writes nothing.
// device: api_device.txt
// register: 100 = 123
// register: 101 = 7
// register: 102 = 5
var
  I: Integer;
  D: Double;
  S: string;
begin
  I := 7000;
  Logw('int ' + BoolToStr(SetIntParam('Freq', I), True));
  D := -0.1;
  Logw('float ' + BoolToStr(SetFloatParam('Freq', D), True));
  S := '6553.6';
  Logw('str ' + BoolToStr(SetStrParam('Freq', S), True));
  I := 65536;
  Logw('raw ' + BoolToStr(SetParam('Count', I), True));
  I := -1;
  Logw('raw negative ' + BoolToStr(SetParam('Count', I), True));
  I := 65536;
  Logw('mode ' + BoolToStr(SetIntParam('Mode', I), True));
  S := '6553.5';
  Logw('top ' + BoolToStr(SetStrParam('Freq', S), True));
end.
// expect: int False
// expect: float False
// expect: str False
// expect: raw False
// expect: raw negative False
// expect: mode False
// expect: top True
// expect register: 100 = 65535
// expect register: 101 = 7
// expect register: 102 = 5
// expect log: TScriptForm.SetIntParam: "7000" is out of range for Freq (0.0 .. 6553.5)
// expect log: TScriptForm.SetIntParam: "65536" is out of range for Mode (0 .. 65535)
// expect log: TScriptForm.SetFloatParam: "-0.100000000000" is out of range for Freq (0.0 .. 6553.5)
// expect log: TScriptForm.SetStrParam: "6553.6" is out of range for Freq (0.0 .. 6553.5)
// expect log: TScriptForm.SetParam: Raw value 65536 is out of range for Count (0 .. 65535)
// expect log: TScriptForm.SetParam: Raw value -1 is out of range for Count (0 .. 65535)
