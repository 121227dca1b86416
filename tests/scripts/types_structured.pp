// Records, static and dynamic arrays (multi-dimensional, enum-indexed),
// enumerations, sets, subranges, value and reference semantics, with.
type
  TColor = (clRed, clGreen, clBlue);
  TColors = set of TColor;
  TDigit = 0..9;
  TPoint = record
    X, Y: Integer;
  end;
  TShape = record
    Name: string;
    Corner: TPoint;
    Tags: array[1..3] of string;
  end;
  TGrid = array[0..2, 0..3] of Integer;
  TIntArray = array of Integer;
var
  P, Q: TPoint;
  Sh, Sh2: TShape;
  G: TGrid;
  A, B: TIntArray;
  M: array of array of Integer;
  Names: array[TColor] of string;
  Cs: TColors;
  Col: TColor;
  D: TDigit;
  I, J, Sum: Integer;
  Vowels: set of Char;
  S: string;
begin
  P.X := 1;
  P.Y := 2;
  Q := P;
  Q.X := 10;
  Logw(IntToStr(P.X) + ' ' + IntToStr(Q.X));
  Sh.Name := 'box';
  Sh.Corner.X := 5;
  Sh.Tags[2] := 'mid';
  Sh2 := Sh;
  Sh2.Corner.X := 6;
  Sh2.Tags[2] := 'changed';
  Logw(Sh.Name + IntToStr(Sh.Corner.X) + Sh.Tags[2] + ' ' + IntToStr(Sh2.Corner.X) + Sh2.Tags[2]);
  for I := 0 to 2 do
    for J := 0 to 3 do
      G[I, J] := I * 10 + J;
  Logw(IntToStr(G[2][3]) + ' ' + IntToStr(G[1, 2]) + ' ' + IntToStr(Length(G)) + ' ' + IntToStr(High(G)));
  SetLength(A, 4);
  for I := 0 to High(A) do
    A[I] := I * I;
  B := A;
  B[0] := 99;
  Logw(IntToStr(A[0]) + ' ' + IntToStr(Length(A)) + ' ' + IntToStr(Low(A)));
  SetLength(B, 2);
  B[1] := 77;
  Logw(IntToStr(A[1]) + ' ' + IntToStr(Length(B)));
  SetLength(M, 3, 2);
  M[2][1] := 5;
  Logw(IntToStr(Length(M)) + ' ' + IntToStr(Length(M[0])) + ' ' + IntToStr(M[2][1]));
  Names[clRed] := 'red';
  Names[clBlue] := 'blue';
  Names[clGreen] := 'green';
  Logw(Names[clRed] + Names[clBlue] + IntToStr(Ord(clBlue)) + IntToStr(Ord(High(TColor))));
  Cs := [clRed, clBlue];
  Include(Cs, clGreen);
  Exclude(Cs, clRed);
  S := '';
  for Col := clRed to clBlue do
    if Col in Cs then
      S := S + Names[Col] + ';';
  Logw(S);
  if [clGreen] <= Cs then Logw('subset');
  if Cs = [clGreen, clBlue] then Logw('set equal');
  Cs := Cs * [clBlue] + [clRed] - [clRed];
  if Cs = [clBlue] then Logw('set ops');
  Vowels := ['a', 'e', 'i'..'o'];
  S := '';
  for I := Ord('a') to Ord('p') do
    if Chr(I) in Vowels then
      S := S + Chr(I);
  Logw(S);
  D := 9;
  Logw(IntToStr(D) + IntToStr(High(TDigit)));
  with P do
  begin
    X := 100;
    Y := X + 1;
  end;
  Logw(IntToStr(P.X) + ' ' + IntToStr(P.Y));
  with Sh.Corner do
    Y := 42;
  Logw(IntToStr(Sh.Corner.Y));
  Sum := 0;
  for I := 0 to 2 do
    Sum := Sum + G[I, 0];
  Logw(IntToStr(Sum));
  Col := Succ(clRed);
  if Col = clGreen then Logw('succ enum');
end.
// expect: 1 10
// expect: box5mid 6changed
// expect: 23 12 3 2
// expect: 99 4 0
// expect: 1 2
// expect: 3 2 5
// expect: redblue22
// expect: green;blue;
// expect: subset
// expect: set equal
// expect: set ops
// expect: aeijklmno
// expect: 99
// expect: 100 101
// expect: 42
// expect: 30
// expect: succ enum
