var O: TObject; L: TStringList;
begin
  O := TObject.Create;
  L := O as TStringList;
end.
// expect runtime error: 4:10: Invalid class typecast
