program P;
begin
  if True then
  begin
    Logw('x');
end.
// expect error: 6:4: 'end' expected but '.' found
