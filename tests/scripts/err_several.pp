// Every error is reported with its position: the checker goes on after
// an error in a statement or a declaration, the parser after a statement
// that does not parse. A variable whose type is unknown is taken as a
// variant: assigning it reports nothing more, but a member of it does.
var
  A: Integer;
  B: TUnknown;

procedure P(X: Integer);
begin
  X := 'text';
  Q(X);
end;

begin
  A := 'x';
  B := 5;
  B.Foo := A;
  Foo(1);
  A := A + ;
  if A > 0 then
  begin
    A := ;
    A := 1
    A := 2;
  end;
  A := 3;
end.
// expect error: 7:6: Unknown type 'TUnknown'
// expect error: 11:8: Incompatible types: 'Integer' and 'String'
// expect error: 12:3: Unknown identifier 'Q'
// expect error: 16:8: Incompatible types: 'Integer' and 'Char'
// expect error: 18:5: Record, object or class type required
// expect error: 19:3: Unknown identifier 'Foo'
// expect error: 20:12: Expression expected but ';' found
// expect error: 23:10: Expression expected but ';' found
// expect error: 25:5: ';' expected but identifier found
