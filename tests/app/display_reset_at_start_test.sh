#!/bin/sh
# The program started on an X display whose server resets as it connects:
# the server's only other client holds it grabbed, so that the program's
# first connection (its watch of the display) waits to be set up, then
# leaves; the server, left with no client, resets, and closes with its
# clients the connection still being set up. The toolkit's connection comes
# after and is taken. Once the window came the display goes: the program
# says in one line that it lost the display and ends with status 1, with no
# word of the toolkit's or the X library's, as it does where its watch was
# taken at once.
# Skipped (status 77) where Xvfb, xdotool or python3 is missing.
# Usage: display_reset_at_start_test.sh PATH/TO/vornic
set -u
exe=${1:?path to vornic}
test=display_reset_at_start_test
more_tools=python3
server_resets=yes
. "$(dirname "$0")/own_display.sh"
client="$(dirname "$0")/x_client.py"

holder=""
trap '[ -n "$holder" ] && kill "$holder" 2>/dev/null; cleanup' EXIT

printf 'relation fruit\ninsert "apple"\nprint\n' >"$tmp/a.vnx"
gone=$DISPLAY

python3 "$client" grab-until "$tmp/leave" >"$tmp/holder.out" 2>&1 &
holder=$!
wait_for_ready "$tmp/holder.out" "$holder"

# The server's sockets: one more once it has taken the program's first
# connection, which waits out the grab to be set up.
files() { ls -l "/proc/$xvfb/fd" | grep -c 'socket:'; }
before=$(files)
"$exe" "$tmp/a.vnx" >"$tmp/program.log" 2>&1 &
program=$!
until [ "$(files)" -gt "$before" ]; do
  [ "$(date +%s)" -le "$give_up" ] || fail "the server never took the program's connection"
  alive "$program" || fail "the program ended before it connected"
  sleep 0.01 # the pace of the polling
done
touch "$tmp/leave"
wait "$holder"
holder=""

# The reset closed the program's first connection before it was set up:
# two clients left (the holder and that one) where only the holder had
# connected (the toolkit's connection comes after).
until [ "$(grep -c ' disconnected$' "$tmp/xvfb.log")" -ge 2 ]; do
  [ "$(date +%s)" -le "$give_up" ] || fail "the server never closed the connection it was setting up"
  sleep 0.05 # the pace of the polling
done
connected=$(awk '/ connected from /{c++} / disconnected$/{if (++d == 2) {print c; exit}}' "$tmp/xvfb.log")
[ "$connected" -eq 1 ] || fail "the program's first connection was set up: the server did not reset under it"

wait_for_window
close_display
wait_for_end "the program kept running after its display went"
check_lost_end "its watch cut by a reset" "$tmp/program.log"
echo "$test: its first connection cut by the server's reset, the program still said in one line that it lost the display"
