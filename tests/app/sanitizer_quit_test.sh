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
test=sanitizer_quit_test
. "$(dirname "$0")/own_display.sh"

"$exe" >"$tmp/program.log" 2>&1 &
program=$!

wait_for_window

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
