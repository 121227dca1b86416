begin
  RaiseException(erCustomError, 'stop here');
end.
// expect runtime error: 2:3: stop here
