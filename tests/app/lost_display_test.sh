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
test=lost_display_test
. "$(dirname "$0")/own_display.sh"

printf 'relation fruit\ninsert "apple"\nprint\n' >"$tmp/a.vnx"
"$exe" "$tmp/a.vnx" >"$tmp/program.log" 2>&1 &
program=$!

wait_for_window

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
