var T: TWidget;
begin
end.
// expect error: 1:8: Unknown type 'TWidget'
