// Boolean and/or evaluate both operands, left to right (complete
// evaluation): the second write happens even when the first one fails.
// device: api_device.txt
// register: 101 = 7
var
  Calls: string;
  A, B: Integer;
  Ok: Boolean;

function Mark(const Name: string; R: Boolean): Boolean;
begin
  Calls := Calls + Name;
  Result := R;
end;

begin
  Ok := Mark('A', False) and Mark('B', True);
  Logw(Calls + ' ' + BoolToStr(Ok, True));
  Calls := '';
  Ok := Mark('C', True) or Mark('D', False);
  Logw(Calls + ' ' + BoolToStr(Ok, True));
  Calls := '';
  if Mark('E', False) and Mark('F', False) or Mark('G', True) then
    Logw(Calls);
  A := 1;
  B := 42;
  Ok := SetParam('NoSuchParameter', A) and SetParam('Count', B);
  Logw('written ' + BoolToStr(Ok, True));
end.
// expect: AB False
// expect: CD True
// expect: EFG
// expect: written False
// expect register: 101 = 42
