var L: TStringList;
begin
  L.Add('x');
end.
// expect runtime error: 3:5: Access to a nil object
