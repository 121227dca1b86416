var L: TStringList;
begin
  L := TStringList.Create;
  L.Add('a');
  Logw(L[1]);
end.
// expect runtime error: 5:9: List index out of bounds (1)
