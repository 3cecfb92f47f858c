#!/bin/sh
# The program whose X display goes while the server's clients lie so that
# the toolkit's connection holds a slot below the program's watch, with a
# client of many windows between them: an ending server closes its clients
# in the order of their slots, freeing each one's windows before the next,
# so that the watch's connection ends well after the toolkit's. The slots
# are set out as a launcher leaves them: a client holds the lowest, the
# client of many windows the next, the program's watch the one after; the
# first client leaves as the watch connects, and the toolkit's connection
# takes the slot it freed. The server ends at a range of moments after the
# toolkit's connection, while the program starts: every time the program
# ends with status 1 and says in one line that it lost the display, not by
# a signal, with no sanitizer report and no word of the toolkit's or the X
# library's.
# Skipped (status 77) where Xvfb, xdotool or python3 is missing.
# Usage: display_goes_slot_order_test.sh PATH/TO/vornic
set -u
exe=${1:?path to vornic}
test=display_goes_slot_order_test
more_tools=python3
. "$(dirname "$0")/own_display.sh"
client="$(dirname "$0")/x_client.py"

holder=""
heavy=""
end_helpers() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
  [ -n "$heavy" ] && kill "$heavy" 2>/dev/null && wait "$heavy" 2>/dev/null
  holder=""
  heavy=""
}
trap 'end_helpers; cleanup' EXIT

printf 'relation fruit\ninsert "apple"\nprint\n' >"$tmp/a.vnx"

# How long after the toolkit's connection the server ends, in seconds: the
# test's input, not a wait for anything. From the web engine's start to
# well after the window came.
moments="0 0.2 0.5 1 2"
# The windows of the client between: enough that the server takes a while
# to free them.
windows=1200

# The slot of connection number $2 (1 for the first) of process $1.
slot_of() {
  grep " connected from .*pid=$1 )" "$tmp/xvfb.log" | sed -n "$2s/.* client \([0-9]*\) connected.*/\1/p"
}

# Sets out the slots and starts the program; true where they lie as wanted
# (the toolkit's below the client of many windows, the watch above it).
arrange() {
  [ -n "$xvfb" ] || open_display
  gone=$DISPLAY
  rm -f "$tmp/program.pid"
  python3 "$client" hold "$tmp/xvfb.log" "$tmp/program.pid" >"$tmp/holder.out" 2>&1 &
  holder=$!
  wait_for_ready "$tmp/holder.out" "$holder"
  python3 "$client" heavy "$windows" >"$tmp/heavy.out" 2>&1 &
  heavy=$!
  wait_for_ready "$tmp/heavy.out" "$heavy"
  "$exe" "$tmp/a.vnx" >"$tmp/program.log" 2>&1 &
  program=$!
  echo "$program" >"$tmp/program.pid"
  until [ -n "$(slot_of "$program" 2)" ]; do
    [ "$(date +%s)" -le "$give_up" ] || fail "$round: the program never made its second connection"
    alive "$program" || fail "$round: the program ended before its second connection"
    sleep 0.01 # the pace of the polling: the moments are counted from here
  done
  watch=$(slot_of "$program" 1)
  toolkit=$(slot_of "$program" 2)
  between=$(slot_of "$heavy" 1)
  [ "$toolkit" -lt "$between" ] && [ "$between" -lt "$watch" ]
}

rounds=0
for moment in $moments; do
  give_up=$(($(date +%s) + 300))
  round="display gone ${moment}s after the toolkit's connection"
  # The holder may leave too late, the toolkit having connected first:
  # such a round is set out again on a display of its own.
  tries=0
  until arrange; do
    tries=$((tries + 1))
    [ "$tries" -lt 10 ] || fail "$round: the slots never lay as wanted (last: toolkit $toolkit, between $between, watch $watch)"
    kill "$program" 2>/dev/null
    wait "$program" 2>/dev/null
    program=""
    close_display
    end_helpers
  done
  sleep "$moment"
  close_display
  wait_for_end "$round: the program kept running after its display went"
  end_helpers
  check_lost_end "$round" "$tmp/program.log"
  rounds=$((rounds + 1))
done
echo "$test: ended with status 1 and said so in one line, $rounds rounds with the toolkit's slot below the watch's"
