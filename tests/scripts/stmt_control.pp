// if/else, case (ordinal, ranges, strings, else), while, repeat, for downto,
// break, continue, exit.
var
  I, N: Integer;
  S: string;

function Classify(X: Integer): string;
begin
  case X of
    0: Result := 'zero';
    1, 2, 3: Result := 'small';
    4..9: Result := 'digit';
  else
    Result := 'big';
  end;
end;

function Animal(const Name: string): Integer;
begin
  case Name of
    'cat': Result := 1;
    'dog': Result := 2;
  else
    Result := 0;
  end;
end;

function FirstOver(Limit: Integer): Integer;
var
  K: Integer;
begin
  Result := -1;
  for K := 0 to 100 do
    if K * K > Limit then
    begin
      Result := K;
      Exit;
    end;
end;

begin
  Logw(Classify(0) + ' ' + Classify(2) + ' ' + Classify(7) + ' ' + Classify(10));
  Logw(IntToStr(Animal('dog')) + IntToStr(Animal('cat')) + IntToStr(Animal('cow')));
  S := '';
  for I := 5 downto 1 do
    S := S + IntToStr(I);
  Logw(S);
  S := '';
  for I := 1 to 10 do
  begin
    if I mod 2 = 0 then
      Continue;
    if I > 7 then
      Break;
    S := S + IntToStr(I);
  end;
  Logw(S);
  N := 0;
  while N < 100 do
    N := N * 2 + 1;
  Logw(IntToStr(N));
  N := 10;
  repeat
    Dec(N, 3);
  until N < 0;
  Logw(IntToStr(N));
  Logw(IntToStr(FirstOver(50)));
  if N > 0 then Logw('positive') else if N = 0 then Logw('zero') else Logw('negative');
  // a for loop whose bounds are crossed runs no time
  for I := 3 to 1 do
    Logw('never');
  // the bounds are evaluated once
  N := 3;
  S := '';
  for I := 1 to N do
  begin
    N := 10;
    S := S + 'x';
  end;
  Logw(S);
end.
// expect: zero small digit big
// expect: 210
// expect: 54321
// expect: 1357
// expect: 127
// expect: -2
// expect: 8
// expect: negative
// expect: xxx
