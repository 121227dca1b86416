begin
  Logw('open);
end.
// expect error: 2:8: Unterminated string
