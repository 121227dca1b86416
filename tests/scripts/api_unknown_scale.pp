// A value whose scale another parameter selects: while the selector does
// not answer, the routines give False, log which parameter is missing and
// write nothing; a selector that answers scales as usual.
// device: api_device.txt
// register: 108 = 2
// register: 109 = 950
// register: 110 = 2
// register: 111 = 950
// silent: 108
var
  D: Double;
  S: string;
begin
  D := -1;
  Logw('get ' + BoolToStr(GetFloatParam('Rated', D), True) + ' ' + FloatToStr(D));
  D := 9.6;
  Logw('set ' + BoolToStr(SetFloatParam('Rated', D), True));
  S := '9.6';
  Logw('set str ' + BoolToStr(SetStrParam('Rated', S), True));
  if GetFloatParam('Rated2', D) then Logw('other ' + FloatToStr(D));
  D := 9.6;
  Logw('set other ' + BoolToStr(SetFloatParam('Rated2', D), True));
end.
// expect: get False -1
// expect: set False
// expect: set str False
// expect: other 9.5
// expect: set other True
// expect register: 109 = 950
// expect register: 111 = 960
// expect log: TScriptForm.GetFloatParam: Rated: not read: SIZE could not be read (timeout)
// expect log: TScriptForm.SetFloatParam: Rated: SIZE could not be read (timeout), nothing written
// expect log: TScriptForm.SetStrParam: Rated: SIZE could not be read (timeout), nothing written
