// Variants where the engine converts, and typecasts.
type
  TMode = (mOff, mOn, mAuto);
var
  V, W: Variant;
  I: Integer;
  D: Double;
  S: string;
  B: Boolean;
  M: TMode;
  C: Char;
  By: Byte;
begin
  V := 5;
  W := 2.5;
  Logw(VarToStr(V + W) + ' ' + VarToStr(V * 2) + ' ' + VarToStr(V / 2));
  V := 'abc';
  Logw(VarToStr(V + 'def'));
  V := '42';
  I := V;
  Logw(IntToStr(I + 1));
  V := 3.75;
  D := V;
  S := V;
  Logw(FloatToStr(D) + ' ' + S);
  V := True;
  B := V;
  if B then Logw('variant boolean ' + VarToStr(V));
  V := 7;
  if V > 5 then Logw('variant compare');
  if V = 7 then Logw('variant equal');
  M := TMode(2);
  if M = mAuto then Logw('enum cast');
  Logw(IntToStr(Integer(mOn)) + ' ' + IntToStr(Ord(Char(66))) + ' ' + IntToStr(Byte(300)));
  C := Char(97);
  Logw(C + string(C));
  B := Boolean(0);
  if not B then Logw('boolean cast');
  By := 200;
  I := By * 2;
  Logw(IntToStr(I));
  D := I;
  Logw(FloatToStr(D / 8));
end.
// expect: 7.5 10 2.5
// expect: abcdef
// expect: 43
// expect: 3.75 3.75
// expect: variant boolean True
// expect: variant compare
// expect: variant equal
// expect: enum cast
// expect: 1 66 44
// expect: aa
// expect: boolean cast
// expect: 400
// expect: 50
