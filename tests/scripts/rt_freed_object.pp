var L: TStringList;
begin
  L := TStringList.Create;
  L.Free;
  Logw(IntToStr(L.Count));
end.
// expect runtime error: 5:19: Access to a freed object
