begin
  raise Exception.Create('device not ready');
end.
// expect runtime error: 2:3: device not ready
