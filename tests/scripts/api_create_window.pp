// Without windows CreateWindow fails with a run-time error.
var
  F: TForm;
begin
  F := CreateWindow;
end.
// expect runtime error: 5:8: CreateWindow needs the program's windows
