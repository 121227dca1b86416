// VarType and the var* constants.
var
  V: Variant;
  L: Int64;
begin
  Logw(IntToStr(VarType(V)) + ' ' + BoolToStr(VarIsEmpty(V), True));
  V := Null;
  Logw(IntToStr(VarType(V)) + ' ' + BoolToStr(VarType(V) = varNull, True) + ' ' + BoolToStr(VarIsNull(V), True));
  V := 5;
  Logw(BoolToStr(VarType(V) = varInteger, True));
  L := 5000000000;
  V := L;
  Logw(BoolToStr(VarType(V) = varInt64, True));
  V := 'text';
  Logw(BoolToStr(VarType(V) = varString, True));
  V := 1.5;
  Logw(BoolToStr(VarType(V) = varDouble, True));
  V := True;
  Logw(BoolToStr(VarType(V) = varBoolean, True));
  V := Unassigned;
  Logw(BoolToStr(VarType(V) = varEmpty, True));
  Logw(IntToStr(varSmallint) + ' ' + IntToStr(varInteger) + ' ' + IntToStr(varSingle) + ' ' + IntToStr(varDouble) + ' '
    + IntToStr(varCurrency) + ' ' + IntToStr(varDate) + ' ' + IntToStr(varBoolean) + ' ' + IntToStr(varVariant) + ' '
    + IntToStr(varByte) + ' ' + IntToStr(varWord) + ' ' + IntToStr(varLongWord) + ' ' + IntToStr(varInt64) + ' '
    + IntToStr(varString) + ' ' + IntToStr(varArray) + ' ' + IntToStr(varTypeMask));
end.
// expect: 0 True
// expect: 1 True True
// expect: True
// expect: True
// expect: True
// expect: True
// expect: True
// expect: True
// expect: 2 3 4 5 6 7 11 12 17 18 19 20 256 8192 4095
