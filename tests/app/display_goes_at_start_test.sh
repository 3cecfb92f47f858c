#!/bin/sh
# The program whose X display goes (its server ends, as at a logout or a
# dropped forwarded display) within a second of its first connection to it:
# while the application object is made (the web engine has the GL driver
# choose its configuration then), while its window comes, or just after.
# Every time it ends with status 1, not by a signal (no core) and with no
# sanitizer report, and says in one line that it lost the display (it
# reached it: the server took its first connection, the moment the rounds
# count from), whether the toolkit had reached it too or not, with no word
# of the toolkit's or the X library's beside it. The same for
# a second launch that hands its file to the running program on the same
# display: both lose it; the second ends with status 1 too, or with 0 and
# nothing said where it had handed its file over before the display went.
# Skipped (status 77) where Xvfb or xdotool is missing.
# Usage: display_goes_at_start_test.sh PATH/TO/vornic
set -u
exe=${1:?path to vornic}
test=display_goes_at_start_test
. "$(dirname "$0")/own_display.sh"

printf 'relation fruit\ninsert "apple"\nprint\n' >"$tmp/a.vnx"
printf 'echo "handed over"\n' >"$tmp/b.vnx"

# How long after the program's first connection the server ends, in
# seconds: the test's input, not a wait for anything. Close together early,
# where the toolkit connects and the web engine starts; the later ones fall
# after the window came on a fast machine, before it on a slow one.
first_moments="0 0.01 0.02 0.03 0.05 0.08 0.12 0.2 0.3 0.5 0.8 1.2"
second_moments="0 0.02 0.05 0.1 0.2 0.4 0.8"

# Waits for the server to note the first connection of the program $1
# (which must not end first).
wait_for_connection() {
  until grep -q " connected from .*pid=$1 )" "$tmp/xvfb.log"; do
    [ "$(date +%s)" -le "$give_up" ] || fail "$round: the program never connected"
    alive "$1" || fail "$round: the program ended before it connected"
    sleep 0.01 # the pace of the polling: the moments are counted from here
  done
}

# A round named $1: its waits' own limit, a display, and the program on it.
start_round() {
  give_up=$(($(date +%s) + 300))
  round=$1
  [ -n "$xvfb" ] || open_display
  gone=$DISPLAY
  "$exe" "$tmp/a.vnx" >"$tmp/program.log" 2>&1 &
  program=$!
}

for moment in $first_moments; do
  start_round "first launch, display gone after ${moment}s"
  wait_for_connection "$program"
  sleep "$moment"
  close_display
  wait_for_end "$round: the program kept running after its display went"
  check_lost_end "$round" "$tmp/program.log"
done

for moment in $second_moments; do
  start_round "second launch, display gone after ${moment}s"
  wait_for_window
  "$exe" "$tmp/b.vnx" >"$tmp/second.log" 2>&1 &
  second=$!
  wait_for_connection "$second"
  sleep "$moment"
  close_display
  wait_for_end "$round: the first program kept running after its display went"
  check_lost_end "$round" "$tmp/program.log"
  program=$second
  second=""
  wait_for_end "$round: the second launch kept running after its display went"
  if [ "$status" -eq 0 ]; then
    ! grep -q "Sanitizer\|runtime error\|X11 connection broke\|XIO" "$tmp/second.log" ||
      fail "$round: second.log: handed over, yet the sanitizer, the toolkit or the X library said more"
    ! grep -q "the X display" "$tmp/second.log" || fail "$round: second.log: handed over, yet said that the display went"
  else
    check_lost_end "$round" "$tmp/second.log"
  fi
done
echo "$test: ended with status 1 and said so in one line, $(echo $first_moments | wc -w) first launches and $(echo $second_moments | wc -w) second launches"
