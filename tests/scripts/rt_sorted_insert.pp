var
  L: TStringList;
begin
  L := TStringList.Create;
  L.Sorted := True;
  L.Insert(0, 'x');
end.
// expect runtime error: 6:5: Operation not allowed on sorted list
