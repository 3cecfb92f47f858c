#!/bin/sh
# The sanitizer build's program started and quit as a user does: on an X
# display of its own (Xvfb), its window drawn by the system's GL driver, the
# Quit key pressed in it. It ends with status 0, and the leak check at its
# end reports nothing: the system libraries' own leaks are passed over by the
# program's sanitizer defaults (app/WebEngineSanitizerDefaults.cpp), and a
# leak of ours would be reported and fail it. A private home and temporary
# folder (where its socket lives), so it meets no other program. Skipped
# (status 77) where Xvfb or xdotool is missing.
# Usage: sanitizer_quit_test.sh PATH/TO/vornic
set -u
exe=${1:?path to vornic}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "sanitizer_quit_test: skipped: no $tool (scripts/setup.sh installs it)"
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
  echo "sanitizer_quit_test: $* (log: $(tail -40 "$tmp/program.log" 2>/dev/null); xdotool: $(tail -5 "$tmp/xdotool.log" 2>/dev/null))" >&2
  exit 1
}
alive() { kill -0 "$1" 2>/dev/null; }

# Waits are for what they wait for: the display, the window, the program's
# end. The limit (five minutes) only ends a wait that would never end.
give_up=$(($(date +%s) + 300))

# A display of its own: the server picks a free number and writes it once it
# listens, so that tests and programs side by side never share one.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" 2>"$tmp/xvfb.log" &
xvfb=$!
until grep -q '^[0-9][0-9]*$' "$tmp/display" 2>/dev/null; do
  [ "$(date +%s)" -le "$give_up" ] || fail "the X server never listened"
  alive "$xvfb" || fail "the X server ended: $(tail -5 "$tmp/xvfb.log")"
  sleep 0.1 # the pace of the polling
done
export DISPLAY=":$(cat "$tmp/display")"

mkdir -m 700 "$tmp/home" "$tmp/run"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" TMPDIR="$tmp" QTWEBENGINE_DISABLE_SANDBOX=1
"$exe" >"$tmp/program.log" 2>&1 &
program=$!

# The document window: the program's window of class "vornic" (its others
# are Qt's own, never shown).
window() { xdotool search --all --onlyvisible --pid "$program" --classname '^vornic$' 2>/dev/null | head -n 1; }
while [ -z "$(window)" ]; do
  [ "$(date +%s)" -le "$give_up" ] || fail "no window came"
  alive "$program" || fail "the program ended before its window came"
  sleep 0.2 # the pace of the polling
done

# The Quit key, in the window that a click in its middle (below the menu
# bar) has made the active one; pressed again while the window stays, since
# the window takes its shortcuts only once the program has seen it become
# active.
pressed=""
while alive "$program"; do
  [ "$(date +%s)" -le "$give_up" ] || fail "the program did not end after the Quit key"
  w=$(window)
  if [ -n "$w" ] && eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)" &&
    xdotool mousemove --window "$w" $((WIDTH / 2)) $((HEIGHT / 2)) click 1 windowfocus --sync "$w" key ctrl+q \
      >>"$tmp/xdotool.log" 2>&1; then
    pressed=1
  fi
  sleep 1 # the pace of the polling
done
wait "$program"
status=$?
program=""
[ -n "$pressed" ] || fail "the program ended before the Quit key was pressed"
[ "$status" -eq 0 ] || fail "the program ended with status $status"
! grep -q "Sanitizer" "$tmp/program.log" || fail "the sanitizer reported at the end"
echo "sanitizer_quit_test: quit with status 0, no report"
