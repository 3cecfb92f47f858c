#!/bin/sh
# The program on an X display of its own (Xvfb) whose server ends, as at a
# logout or a dropped forwarded display: once with the document window
# idle, then several times while scripts run in two windows (endless loops,
# whose threads use the interpreter's tables and the toolkit's state at the
# moment the display goes). The program says in one line that it lost the
# display, in place of the toolkit's word and the X library's, and ends with
# status 1: it ends so every time, not by a signal, and (in the sanitizer
# build) with no sanitizer report, since nothing is torn down under a thread
# that still runs.
# Skipped (status 77) where Xvfb or xdotool is missing.
# Usage: lost_display_test.sh PATH/TO/vornic
set -u
exe=${1:?path to vornic}
test=lost_display_test
. "$(dirname "$0")/own_display.sh"

# A script that says it has started (a file of its own folder), then loops
# for good.
for n in 1 2; do
  printf 'relation started\ndata\n"yes"\nend data\nwrite "started%s.csv"\nset i = 0\nwhile i >= 0\n  set i = i + 1\nend while\n' \
    "$n" >"$tmp/long$n.vnx"
done
printf 'relation fruit\ninsert "apple"\nprint\n' >"$tmp/a.vnx"

# The display goes; the program's end is waited for (the limit only ends
# a wait that would never end: a program that kept running is ended by the
# clean-up), and must be status 1 with no report and the one line.
end_display() {
  gone=$DISPLAY
  close_display
  wait_for_end "$1: the program kept running after its display went"
  check_lost_end "$1" "$tmp/program.log"
}

"$exe" "$tmp/a.vnx" >"$tmp/program.log" 2>&1 &
program=$!
wait_for_window
end_display "idle"

for round in 1 2 3; do
  rm -f "$tmp/started1.csv" "$tmp/started2.csv"
  give_up=$(($(date +%s) + 300))
  open_display
  "$exe" "$tmp/long1.vnx" "$tmp/long2.vnx" >"$tmp/program.log" 2>&1 &
  program=$!
  wait_for_window
  run_script long1 "$tmp/started1.csv"
  run_script long2 "$tmp/started2.csv"
  end_display "two scripts running, round $round"
done
echo "lost_display_test: ended with status 1, no report and one line, idle and with two scripts running (3 rounds)"
