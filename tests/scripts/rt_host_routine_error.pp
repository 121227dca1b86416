var L: TStringList;
begin
  L := TStringList.Create;
  L.LoadFromFile('/nonexistent/folder/file.txt');
end.
// expect runtime error: 4:5: Cannot open file "/nonexistent/folder/file.txt"
