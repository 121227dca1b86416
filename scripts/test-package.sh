#!/usr/bin/env bash
# The installed program end to end: builds the Debian package
# (scripts/package.sh), extracts it with dpkg-deb -x into a temporary root
# (nothing is installed on this machine), runs the extracted korvatune-cli
# there with a fresh HOME, and validates the desktop entry and the AppStream
# metainfo.
#   scripts/test-package.sh [build folder]   (passed on to scripts/package.sh)
#   scripts/test-package.sh FILE.deb         (checks a package made already)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh dpkg-dev desktop-file-utils appstream

if [[ "${1:-}" == *.deb ]]; then
  deb=$1
else
  deb=$(scripts/package.sh "$@" | tail -n 1)
fi
echo "== $deb"
tmp=$(mktemp -d /tmp/kt-package.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
share=$usr/share/korvatune
app_id=org.korvatune.Korvatune

failures=0
passed=0
report() { # description, 1 when it held, [what to show otherwise]
  if [ "$2" = 1 ]; then
    echo "ok   $1"
    passed=$((passed + 1))
  else
    echo "FAIL $1"
    [ -n "${3:-}" ] && printf '%s\n' "$3" | sed 's/^/       /'
    failures=$((failures + 1))
  fi
}
check() { # description, command...
  local d=$1; shift
  local out rc=0
  out=$("$@" 2>&1) || rc=$?
  report "$d" "$([ "$rc" = 0 ] && echo 1 || echo 0)" "$out"
}

# ------------------------------------------------------------ the package
depends=$(dpkg-deb -f "$deb" Depends)
held=1
for p in libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins zlib1g libc6; do
  grep -q "\\b$p\\b" <<<"$depends" || held=0
done
grep -q -- '-dev\b' <<<"$depends" && held=0
report "Depends names the Qt 6 and zlib run-time packages and no development package" $held "$depends"
check "no maintainer scripts" bash -c "! dpkg-deb -I '$deb' | grep -qE '(pre|post)(inst|rm)'"
for f in bin/korvatune bin/korvatune-cli share/korvatune/data/devices.list share/korvatune/images/splash.png \
         share/korvatune/license/license.txt share/korvatune/lang/ru.qm \
         share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
         share/icons/hicolor/16x16/apps/korvatune.png share/icons/hicolor/48x48/apps/korvatune.png \
         share/icons/hicolor/256x256/apps/korvatune.png \
         share/man/man1/korvatune.1.gz share/man/man1/korvatune-cli.1.gz share/doc/korvatune/copyright; do
  check "the package holds usr/$f" test -s "$usr/$f"
done
check "desktop-file-validate accepts the desktop entry" desktop-file-validate "$usr/share/applications/$app_id.desktop"
check "appstreamcli accepts the metainfo" appstreamcli validate --no-net "$usr/share/metainfo/$app_id.metainfo.xml"

# korvatune-cli's manual page has a section for every command its --help lists.
page=$(zcat "$usr/share/man/man1/korvatune-cli.1.gz")
commands=$("$usr/bin/korvatune-cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p')
held=1
[ -n "$commands" ] || held=0
for c in $commands; do grep -qx "\\.SS $c" <<<"$page" || held=0; done
report "the manual page of korvatune-cli covers its $(wc -w <<<"$commands") commands" $held

# ------------------------------------------------------------ the extracted program
# What the package ships must stay as it was: the program writes only into
# the per-user folders.
snapshot() { (cd "$root" && find . -printf '%p %s %T@\n' | sort); }
before=$(snapshot)
home=$tmp/home
mkdir "$home"
# Runs the extracted korvatune-cli in a clean environment, only HOME and PATH
# as for a new user (and the variables given before --); $out and $rc.
run() { # NAME=VALUE..., --, arguments...
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  rc=0
  out=$(env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "${envs[@]}" "$usr/bin/korvatune-cli" "$@" 2>&1) || rc=$?
}

run -- types
expected=$(sed -n 's/^DEVICE=//p' runtime/data/devices.list | tr -d '\r')
held=1
[ "$rc" = 0 ] || held=0
[ "$(cut -f2 <<<"$out")" = "$expected" ] || held=0
report "types lists the shipped types" $held "$out"

run -- settings SERIAL PORT /dev/ttyUSB7
held=1
[ "$rc" = 0 ] && grep -q '^PORT=/dev/ttyUSB7' "$home/.config/korvatune/korvatune.ini" 2>/dev/null || held=0
report "settings writes into ~/.config/korvatune/korvatune.ini" $held "$out"
run -- settings SERIAL PORT
held=1
[ "$rc" = 0 ] && [ "$out" = /dev/ttyUSB7 ] || held=0
report "settings reads it back" $held "$out"
run XDG_CONFIG_HOME="$tmp/config" -- settings SERIAL BAUD 19200
held=1
[ "$rc" = 0 ] && grep -q '^BAUD=19200' "$tmp/config/korvatune/korvatune.ini" 2>/dev/null || held=0
report "settings follows XDG_CONFIG_HOME" $held "$out"

run -- --log types
held=1
[ "$rc" = 0 ] && ls "$home/.local/state/korvatune/log/"Log_*.log >/dev/null 2>&1 || held=0
report "--log writes into ~/.local/state/korvatune/log" $held "$out"

# A type of the user's own: its description and a devices.list in the user's
# data folder add it to the shipped types (KVD-400's description includes
# no other file).
mkdir -p "$home/.local/share/korvatune"
own=$share/data/KVD-400.param
cp "$own" "$home/.local/share/korvatune/MyDrive.param"
printf 'SECTION=Mine\r\nDEVICE=MyDrive\r\n' >"$home/.local/share/korvatune/devices.list"
run -- types
held=1
[ "$rc" = 0 ] && [ "$(cut -f2 <<<"$out")" = "$expected"$'\n'MyDrive ] || held=0
report "a type in the user's data folder joins the shipped ones" $held "$out"
# --data still decides: one folder for everything.
mkdir "$tmp/own-data"
printf 'SECTION=Only\r\nDEVICE=MyDrive\r\n' >"$tmp/own-data/devices.list"
cp "$own" "$tmp/own-data/MyDrive.param"
run -- --data "$tmp/own-data" types
held=1
[ "$rc" = 0 ] && [ "$(cut -f2 <<<"$out")" = MyDrive ] || held=0
report "--data overrides both data folders" $held "$out"

# The windowed program from the package, offscreen with a fresh home: it finds
# the shipped types and logs into the per-user log folder; it is still running
# when stopped (at the agreement window of a first start).
gui_home=$tmp/gui-home
mkdir "$gui_home"
rc=0
timeout 20 env -i HOME="$gui_home" PATH=/usr/bin:/bin LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen \
    "$usr/bin/korvatune" >"$tmp/gui.out" 2>&1 || rc=$?
held=1
[ "$rc" = 124 ] || held=0
for t in $expected; do
  grep -qh "Device $t added" "$gui_home/.local/state/korvatune/log/"Log_*.log 2>/dev/null || held=0
done
report "korvatune starts from the package and loads the shipped types" $held "status $rc; $(cat "$tmp/gui.out")"

after=$(snapshot)
held=1
[ "$before" = "$after" ] || held=0
report "nothing was written under the extracted package" $held "$(diff <(echo "$before") <(echo "$after") || true)"

echo "package: $passed passed, $failures failed"
[ "$failures" = 0 ]
