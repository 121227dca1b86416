var S: string;
begin
  S := 'ab' - 1;
end.
// expect error: 3:13: Operator not applicable to the operand types 'String' and 'Integer'
