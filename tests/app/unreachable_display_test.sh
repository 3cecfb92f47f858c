#!/bin/sh
# The program started on an X display that is not there (its server has
# ended, as after a logout, or was never started): it says in one line that
# it cannot reach the display and ends with status 1, not by the toolkit's
# abort. Skipped (status 77) where Xvfb or xdotool is missing.
# Usage: unreachable_display_test.sh PATH/TO/vornic
set -u
exe=${1:?path to vornic}
test=unreachable_display_test
. "$(dirname "$0")/own_display.sh"

# A display number no server answers at: the one the test's own server had.
gone=$DISPLAY
close_display

"$exe" >"$tmp/program.log" 2>&1 &
program=$!
wait_for_end "the program kept running without a display"
[ "$status" -le 128 ] || fail "the program ended by signal $((status - 128))"
[ "$status" -eq 1 ] || fail "the program ended with status $status"
said=$(cat "$tmp/program.log")
[ "$said" = "vornic: cannot reach the X display $gone" ] || fail "the program said: $said"
echo "unreachable_display_test: said it cannot reach $gone, status 1"
