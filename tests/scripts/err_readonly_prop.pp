var L: TStringList;
begin
  L := TStringList.Create;
  L.Count := 3;
end.
// expect error: 4:3: Cannot assign to the read-only property 'Count'
