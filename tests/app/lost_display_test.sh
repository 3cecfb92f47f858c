#!/bin/sh
# The program on an X display of its own (Xvfb) whose server ends while the
# document window is up, as at a logout or a dropped forwarded display. The
# toolkit says the connection broke and ends the program with status 1: the
# program ends so, not by a signal, and (in the sanitizer build) with no
# sanitizer report, since nothing the program keeps for the life of the
# application is torn down after the toolkit's own state at that end.
# Skipped (status 77) where Xvfb or xdotool is missing.
# Usage: lost_display_test.sh PATH/TO/vornic
set -u
exe=${1:?path to vornic}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "lost_display_test: skipped: no $tool (scripts/setup.sh installs it)"
    exit 77
  }
done

tmp=$(mktemp -d)
program=""
xvfb=""
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
fail() {
  echo "lost_display_test: $* (log: $(tail -60 "$tmp/program.log" 2>/dev/null))" >&2
  exit 1
}
alive() { kill -0 "$1" 2>/dev/null; }

# Waits are for what they wait for: the display, the window, the program's
# end. The limit (five minutes) only ends a wait that would never end.
give_up=$(($(date +%s) + 300))

# A display of its own: the server picks a free number and writes it once it
# listens.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
until grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null; do
  [ "$(date +%s)" -le "$give_up" ] || fail "the X server never listened"
  alive "$xvfb" || fail "the X server ended: $(tail -5 "$tmp/xvfb.log")"
  sleep 0.1 # the pace of the polling
done
export DISPLAY=":$(cat "$tmp/display")"

# A private home and runtime folder, so that it meets no other program; a
# document of its own to open.
mkdir -m 700 "$tmp/home" "$tmp/run"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" TMPDIR="$tmp" QTWEBENGINE_DISABLE_SANDBOX=1
printf 'relation fruit\ninsert "apple"\nprint\n' >"$tmp/a.vnx"
"$exe" "$tmp/a.vnx" >"$tmp/program.log" 2>&1 &
program=$!

# The document window: the program's window of class "vornic", shown.
window() { xdotool search --all --onlyvisible --pid "$program" --classname '^vornic$' 2>/dev/null | head -n 1; }
while [ -z "$(window)" ]; do
  [ "$(date +%s)" -le "$give_up" ] || fail "no window came"
  alive "$program" || fail "the program ended before its window came"
  sleep 0.2 # the pace of the polling
done

# The display goes.
kill "$xvfb"
wait "$xvfb" 2>/dev/null
xvfb=""

# Its end, waited for with a limit that only ends a wait that would never
# end (a program that kept running is ended by the clean-up).
while alive "$program"; do
  [ "$(date +%s)" -le "$give_up" ] || fail "the program kept running after its display went"
  sleep 0.2 # the pace of the polling
done
wait "$program"
status=$?
program=""
[ "$status" -le 128 ] || fail "the program ended by signal $((status - 128))"
[ "$status" -eq 1 ] || fail "the program ended with status $status, not the toolkit's 1"
! grep -q "Sanitizer" "$tmp/program.log" || fail "the sanitizer reported at the end"
echo "lost_display_test: ended with status 1, no report"
