var X: Integer;
    x: string;
begin
end.
// expect error: 2:5: Identifier redeclared: 'x'
