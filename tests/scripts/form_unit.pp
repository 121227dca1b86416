// A script written as a unit: the interface declares, the implementation
// defines, initialization runs, finalization runs after it.
unit DriveTools;

interface

uses Classes, SysUtils;

function Scale(X: Integer): Integer;
procedure Report(const S: string);

implementation

var
  Calls: Integer;

function Scale(X: Integer): Integer;
begin
  Inc(Calls);
  Result := X * 10;
end;

procedure Report(const S: string);
begin
  Logw(S + ' after ' + IntToStr(Calls) + ' calls');
end;

initialization
  Report(IntToStr(Scale(4) + Scale(1)));
finalization
  Logw('finalized');
end.
// expect: 50 after 2 calls
// expect: finalized
