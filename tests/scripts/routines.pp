// Procedures and functions: value, var, const and out parameters, defaults,
// forward declarations, Result and the function name, recursion, open
// arrays, routine types and @ for handlers.
type
  TIntFunc = function(X: Integer): Integer;
  TNotify = procedure(Sender: TObject);
  TRec = record
    A: Integer;
  end;

function Twice(X: Integer): Integer; forward;

procedure Swap(var A, B: Integer);
var
  T: Integer;
begin
  T := A;
  A := B;
  B := T;
end;

procedure Bump(X: Integer);
begin
  X := X + 1;
end;

procedure GetPair(out A: Integer; out B: string);
begin
  A := 7;
  B := 'seven';
end;

function Greet(const Name: string; Greeting: string = 'Hello'): string;
begin
  Greet := Greeting + ', ' + Name;
end;

function Fact(N: Integer): Int64;
begin
  if N <= 1 then
    Result := 1
  else
    Result := N * Fact(N - 1);
end;

function Twice(X: Integer): Integer;
begin
  Result := 2 * X;
end;

function Square(X: Integer): Integer;
begin
  Result := X * X;
end;

function Apply(F: TIntFunc; V: Integer): Integer;
begin
  Result := F(V);
end;

function SumAll(const Values: array of Integer): Integer;
var
  I: Integer;
begin
  Result := 0;
  for I := Low(Values) to High(Values) do
    Result := Result + Values[I];
end;

procedure SetField(var R: TRec; V: Integer);
begin
  R.A := V;
end;

procedure IncElem(var X: Integer);
begin
  Inc(X, 100);
end;

procedure OnEvent(Sender: TObject);
begin
  Logw('event ' + IntToStr(Ord(Sender = nil)));
end;

function Early(X: Integer): string;
begin
  Result := 'start';
  if X > 0 then
    Exit('positive');
  Result := 'not positive';
end;

var
  X, Y: Integer;
  S: string;
  F: TIntFunc;
  H: TNotify;
  R: TRec;
  Arr: array[1..3] of Integer;
  Dyn: array of Integer;
begin
  X := 1;
  Y := 2;
  Swap(X, Y);
  Logw(IntToStr(X) + IntToStr(Y));
  Bump(X);
  Logw(IntToStr(X));
  GetPair(X, S);
  Logw(IntToStr(X) + S);
  Logw(Greet('Ann') + '; ' + Greet('Bob', 'Hi'));
  Logw(IntToStr(Fact(20)));
  Logw(IntToStr(Twice(21)));
  F := @Square;
  Logw(IntToStr(F(7)) + ' ' + IntToStr(Apply(@Twice, 5)) + ' ' + IntToStr(Apply(F, 3)));
  F := Twice;
  Logw(IntToStr(F(4)));
  if Assigned(F) then Logw('assigned');
  F := nil;
  if not Assigned(F) then Logw('nil routine');
  Arr[1] := 1; Arr[2] := 2; Arr[3] := 3;
  SetLength(Dyn, 2);
  Dyn[0] := 10; Dyn[1] := 20;
  Logw(IntToStr(SumAll(Arr)) + ' ' + IntToStr(SumAll(Dyn)) + ' ' + IntToStr(SumAll([4, 5, 6])) + ' ' + IntToStr(SumAll([])));
  SetField(R, 9);
  Logw(IntToStr(R.A));
  IncElem(Arr[2]);
  IncElem(Dyn[1]);
  Logw(IntToStr(Arr[2]) + ' ' + IntToStr(Dyn[1]));
  H := @OnEvent;
  H(nil);
  Logw(Early(1) + ' ' + Early(0));
end.
// expect: 21
// expect: 2
// expect: 7seven
// expect: Hello, Ann; Hi, Bob
// expect: 2432902008176640000
// expect: 42
// expect: 49 10 9
// expect: 8
// expect: assigned
// expect: nil routine
// expect: 6 30 15 0
// expect: 9
// expect: 102 120
// expect: event 1
// expect: positive not positive
