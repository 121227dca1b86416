// TStringList: CommaText, DelimitedText with Delimiter, Values and Names,
// Sorted with Duplicates, Find, Objects, AddObject, AddStrings and Assign.
var
  L, M: TStringList;
  I: Integer;
begin
  L := TStringList.Create;
  L.CommaText := 'a,"b c",d e,"x""y",,';
  Logw(IntToStr(L.Count) + ' ' + L[1] + ' ' + L[4] + ' [' + L[6] + ']');
  Logw(L.CommaText);
  L.Delimiter := ';';
  L.DelimitedText := 'one;two;"three;four"';
  Logw(IntToStr(L.Count) + ' ' + L[2] + ' ' + L.DelimitedText);
  L.Clear;
  L.Add('speed=100');
  L.Add('mode=auto');
  L.Add('plain');
  Logw(L.Values['MODE'] + ' ' + L.Names[0] + ' [' + L.Names[2] + '] [' + L.Values['none'] + '] ' + IntToStr(L.IndexOfName('mode')));
  L.Values['speed'] := '200';
  L.Values['new'] := 'x';
  L.Values['mode'] := '';
  Logw(L.CommaText);
  M := TStringList.Create;
  M.Sorted := True;
  M.Duplicates := dupIgnore;
  M.Add('pear');
  M.Add('apple');
  M.Add('Pear');
  M.Add('fig');
  Logw(M.CommaText);
  if M.Find('fig', I) then
    Logw('fig at ' + IntToStr(I));
  if not M.Find('grape', I) then
    Logw('grape would go at ' + IntToStr(I));
  M.Duplicates := dupAccept;
  M.Add('fig');
  Logw(IntToStr(M.Count) + ' ' + IntToStr(M.IndexOf('pear')));
  L.AddStrings(M);
  Logw(IntToStr(L.Count) + ' ' + L[3]);
  L.Assign(M);
  Logw(L.CommaText + ' ' + BoolToStr(L.Sorted, True));
  L.Objects[0] := M;
  Logw(BoolToStr(L.Objects[0] = M, True) + ' ' + BoolToStr(L.Objects[1] = nil, True));
  I := L.AddObject('z', L);
  Logw(IntToStr(I) + ' ' + TStringList(L.Objects[I]).Strings[0]);
  L.Sorted := True;
  Logw(L.CommaText);
  M.Duplicates := dupError;
  M.Add('apple');
end.
// expect: 7 b c x"y []
// expect: a,"b c",d,e,"x""y",,
// expect: 3 three;four one;two;"three;four"
// expect: auto speed [] [] 1
// expect: speed=200,plain,new=x
// expect: apple,fig,pear
// expect: fig at 1
// expect: grape would go at 2
// expect: 4 3
// expect: 7 apple
// expect: apple,fig,fig,pear False
// expect: True True
// expect: 4 apple
// expect: apple,fig,fig,pear,z
// expect runtime error: 49:5: String list does not allow duplicates
