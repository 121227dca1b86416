var B: Byte;
begin
  B := 300;
end.
// expect error: 3:8: Constant expression violates subrange bounds
