procedure P(var X: Integer);
begin
end;
var B: Byte;
begin
  P(B);
end.
// expect error: 6:5: Types of actual and formal var parameters must be identical
