// A var parameter is an alias of the variable, field or element passed:
// two arguments in one record or array, a callee that also writes the
// variable directly, and a copy taken during the call all behave as in
// plain Pascal.
type
  TLimits = record
    Lo, Hi: Integer;
  end;
  TPoint = record
    X, Y: Integer;
  end;
var
  L, Saved: TLimits;
  A: array[1..3] of Integer;
  Pts: array of TPoint;
  G: array[1..2] of Integer;
  Grid: array[0..1] of TLimits;

procedure ReadLimits(var Lo, Hi: Integer);
begin
  Lo := 10;
  Hi := 20;
end;

procedure Swap(var P, Q: Integer);
var
  T: Integer;
begin
  T := P;
  P := Q;
  Q := T;
end;

procedure Poke(var V: Integer);
begin
  G[2] := 22;
  V := 11;
end;

procedure Nested(var R: TLimits);
begin
  ReadLimits(R.Lo, R.Hi);
  Swap(R.Lo, R.Hi);
end;

procedure CopyThenWrite(var V: Integer);
begin
  Saved := L;
  V := 99;
end;

procedure Shrink(var V: Integer);
begin
  SetLength(Pts, 0);
  V := 5;
end;

begin
  ReadLimits(L.Lo, L.Hi);
  Logw(IntToStr(L.Lo) + ' ' + IntToStr(L.Hi));
  A[1] := 1;
  A[2] := 2;
  A[3] := 3;
  Swap(A[1], A[2]);
  Logw(IntToStr(A[1]) + ' ' + IntToStr(A[2]) + ' ' + IntToStr(A[3]));
  SetLength(Pts, 2);
  Pts[0].X := 1;
  Pts[0].Y := 2;
  Swap(Pts[0].X, Pts[0].Y);
  Logw(IntToStr(Pts[0].X) + ' ' + IntToStr(Pts[0].Y));
  Swap(Pts[0].X, Pts[1].X);
  Logw(IntToStr(Pts[0].X) + ' ' + IntToStr(Pts[1].X));
  Poke(G[1]);
  Logw(IntToStr(G[1]) + ' ' + IntToStr(G[2]));
  Nested(Grid[1]);
  Logw(IntToStr(Grid[1].Lo) + ' ' + IntToStr(Grid[1].Hi) + ' ' + IntToStr(Grid[0].Lo));
  CopyThenWrite(L.Lo);
  Logw(IntToStr(L.Lo) + ' ' + IntToStr(Saved.Lo));
  with L do
  begin
    Lo := 1;
    Saved := L;
    Hi := 2;
  end;
  Logw(IntToStr(L.Lo) + ' ' + IntToStr(L.Hi) + ' ' + IntToStr(Saved.Lo) + ' ' + IntToStr(Saved.Hi));
  Swap(Pts[1].X, Pts[1].X);
  Shrink(Pts[1].Y);
  Logw(IntToStr(Length(Pts)));
end.
// expect: 10 20
// expect: 2 1 3
// expect: 2 1
// expect: 0 2
// expect: 11 22
// expect: 20 10 0
// expect: 99 10
// expect: 1 2 1 20
// expect: 0
