var L: TStringList;
begin
  L := TStringList.Create;
  L.Push('x');
end.
// expect error: 4:5: Unknown member 'Push' of class 'TStringList'
