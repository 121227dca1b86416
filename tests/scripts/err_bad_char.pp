begin
  Logw('a') ?
end.
// expect error: 2:13: Invalid character '?'
