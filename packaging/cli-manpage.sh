#!/bin/sh
# Writes korvatune-cli's manual page from its own --help texts, so the page
# says what the program says:  cli-manpage.sh KORVATUNE-CLI OUTPUT.1
set -eu
cli=$1
out=$2

# Roff takes a backslash as an escape and a leading dot or quote as a request.
roff() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"; }

help=$("$cli" --help)
version=$(printf '%s\n' "$help" | sed -n '1s/^korvatune-cli \([^ ]*\).*/\1/p')
commands=$(printf '%s\n' "$help" | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p')
[ -n "$version" ] && [ -n "$commands" ] || { echo "cli-manpage.sh: unexpected --help text" >&2; exit 1; }

{
  printf '.TH KORVATUNE-CLI 1 "" "korvatune-cli %s" "User Commands"\n' "$version"
  printf '.SH NAME\nkorvatune\\-cli \\- Modbus RTU motor drives from a terminal\n'
  printf '.SH SYNOPSIS\n.B korvatune\\-cli\n[\\fB\\-\\-data\\fR \\fIDIR\\fR] [\\fB\\-\\-settings\\fR \\fIFILE\\fR] [\\fB\\-\\-log\\fR] \\fICOMMAND\\fR [\\fIoptions\\fR]\n'
  printf '.SH DESCRIPTION\nThe core of \\fBkorvatune\\fR(1) from a terminal: list ports, read and write\nregisters, get and set parameters by name, scan the line, dump drives, pack\nand unpack description files, run scripts and a simulated drive.\n'
  printf '.SH OPTIONS\n.nf\n'
  printf '%s\n' "$help" | sed -n '/^  --/,/^$/p' | sed '/^$/d' | roff
  printf '.fi\n.SH COMMANDS\n'
  for c in $commands; do
    printf '.SS %s\n.nf\n' "$c"
    "$cli" "$c" --help | roff
    printf '.fi\n'
  done
  cat <<'ROFF'
.SH FILES
Run from a folder that holds \fIdata\fR (a build tree or an unpacked
portable copy), everything is beside the program: \fIdata/\fR,
\fIkorvatune.ini\fR, \fIlog/\fR.
.PP
Installed, the shipped data is read from \fI../share/korvatune\fR beside the
program's \fIbin\fR folder and never written; the user's files go to:
.TP
.I $XDG_CONFIG_HOME/korvatune/korvatune.ini
the settings file (and \fIkorvatune.dsk\fR, the device list the windowed
program keeps)
.TP
.I $XDG_DATA_HOME/korvatune/
the user's data folder: work lists, imported types, the user's own
descriptions and scripts, which take precedence over shipped ones of the
same name
.TP
.I $XDG_STATE_HOME/korvatune/log/
the log files
.SH ENVIRONMENT
.TP
.BR XDG_CONFIG_HOME ", " XDG_DATA_HOME ", " XDG_STATE_HOME
the per-user folders of an installed copy; unset, \fI~/.config\fR,
\fI~/.local/share\fR and \fI~/.local/state\fR
.SH EXIT STATUS
0 on success, 1 when a command failed, 2 for a usage error.
.SH SEE ALSO
.BR korvatune (1)
ROFF
} >"$out.tmp"
mv "$out.tmp" "$out"
