procedure Later; forward;
begin
  Later;
end.
// expect error: 1:11: Unsatisfied forward or external declaration: 'Later'
