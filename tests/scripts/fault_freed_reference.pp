// A freed reference keeps its value: it is not nil and stays Assigned
// until the script sets it to nil; using it is still an error.
var
  R, B, C: TStringList;
begin
  R := TStringList.Create;
  B := R;
  C := TStringList.Create;
  R.Free;
  C.Free;
  Logw(BoolToStr(R = nil, True) + ' ' + BoolToStr(Assigned(B), True) + ' ' + BoolToStr(R = C, True)
    + ' ' + BoolToStr(R = B, True) + ' ' + BoolToStr(R <> nil, True));
  R := nil;
  Logw(BoolToStr(R = nil, True) + ' ' + BoolToStr(Assigned(R), True) + ' ' + BoolToStr(Assigned(B), True));
  C := TStringList.Create;
  B := C;
  FreeAndNil(C);
  Logw(BoolToStr(Assigned(C), True) + ' ' + BoolToStr(Assigned(B), True));
  B.Add('x');
end.
// expect: False True False True True
// expect: True False True
// expect: False True
// expect runtime error: 19:5: Access to a freed object
