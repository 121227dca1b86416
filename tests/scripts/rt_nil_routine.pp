type TProc = procedure;
var P: TProc;
begin
  P;
end.
// expect runtime error: 4:3: Call of a nil routine
