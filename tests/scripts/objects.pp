// Host classes: TStringList with its methods and properties, TObject,
// is/as, nil, Free, FreeAndNil, Assigned, with on an object.
var
  L: TStringList;
  O: TObject;
  S: TStrings;
  I: Integer;
  T: string;
begin
  L := TStringList.Create;
  try
    L.Add('pear');
    L.Add('Apple');
    I := L.Add('fig');
    Logw(IntToStr(I) + ' ' + IntToStr(L.Count));
    L.Insert(0, 'kiwi');
    L.Sort;
    T := '';
    for I := 0 to L.Count - 1 do
      T := T + L[I] + ',';
    Logw(T);
    Logw(IntToStr(L.IndexOf('APPLE')) + ' ' + IntToStr(L.IndexOf('none')));
    L.Delete(0);
    L.Strings[0] := 'FIG';
    Logw(L.Strings[0] + ' ' + L[1]);
    L.Text := 'a' + #13#10 + 'b' + #10 + 'c';
    Logw(IntToStr(L.Count) + L[2]);
    Logw(IntToStr(Length(L.Text)) + IntToStr(Ord(L.Text[2])) + IntToStr(Ord(L.Text[3])));
    O := L;
    if O is TStringList then Logw('is a string list');
    if not (O is Exception) then Logw('not an exception');
    S := O as TStrings;
    Logw(IntToStr(S.Count));
    Logw(O.ClassName);
    with L do
    begin
      Clear;
      Add('with');
      Logw(Strings[0] + IntToStr(Count));
    end;
  finally
    L.Free;
  end;
  O := nil;
  if not Assigned(O) then Logw('nil object');
  O := TObject.Create;
  if Assigned(O) and (O <> nil) then Logw('created');
  FreeAndNil(O);
  if O = nil then Logw('freed');
end.
// expect: 2 3
// expect: Apple,fig,kiwi,pear,
// expect: 0 -1
// expect: FIG kiwi
// expect: 3c
// expect: 91310
// expect: is a string list
// expect: not an exception
// expect: 3
// expect: TStringList
// expect: with1
// expect: nil object
// expect: created
// expect: freed
