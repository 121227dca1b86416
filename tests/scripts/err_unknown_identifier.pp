begin
  Logw(Foo);
end.
// expect error: 2:8: Unknown identifier 'Foo'
