{ A plain script without a program heading, comments of all three kinds,
  and directives, which are skipped. }
{$R+}
(* old-style comment *)
var X: Integer = 3;
const Greeting: string = 'hi';
BEGIN // keywords are case-insensitive
  If X = 3 Then logw(Greeting + ' ' + inttostr(x));
END.
This text after the final end is ignored.
// expect: hi 3
