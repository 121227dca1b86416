begin
  Break;
end.
// expect error: 2:3: Break outside a loop
