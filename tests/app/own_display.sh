# Sourced by the tests that start the program on an X display of its own
# (Xvfb): the tools they need, a private folder, their clean-up and
# messages, the display, and the program's document window. Set `test` (the
# test's name, for its messages) and `exe` (the program) before sourcing.
# The server notes in its log (xvfb.log) each client that connects, with
# its slot and process, and each that leaves, in the order it happened.
# It does not reset when its last client leaves (a session's server always
# has one): a reset closes a connection still being set up, such as the
# program's as the test's last key press leaves. Set `server_resets=yes`
# for a server that does.
# Skips the test (status 77) where Xvfb or xdotool is missing, or another
# tool named in `more_tools`.
for tool in Xvfb xdotool ${more_tools:-}; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "$test: skipped: no $tool (scripts/setup.sh installs it)"
    exit 77
  }
done

tmp=$(mktemp -d)
program=""
second="" # a second launch, in the tests that make one
xvfb=""
kept="" # the lock files that keep the numbers of ended displays
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [ -n "$second" ] && kill "$second" 2>/dev/null && wait "$second" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  for lock in $kept; do
    [ "$(tr -d ' \n' <"$lock" 2>/dev/null)" = "$$" ] && rm -f "$lock"
  done
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
# A failure prints every log of the test whole, each under its name: the
# programs' own (what they said, in order), the X server's (which client
# connected and left, and when) and the key presses'.
. "$(dirname "$0")/show_logs.sh"
fail() {
  echo "$test: $*" >&2
  show_logs "$tmp"/*.log
  exit 1
}
alive() { kill -0 "$1" 2>/dev/null; }

# Waits are for what they wait for: the display, the window, the program's
# end. The limit (five minutes) only ends a wait that would never end.
give_up=$(($(date +%s) + 300))

# A display of its own, on a number of its own: tried from a number of
# the test's own among the high ones (other servers on the machine take
# the lowest free one) until a server starts on one no other holds. It
# listens once its socket is there and its lock file names it. A test
# whose display went opens another the same way, from the next number.
number=$((139 + $$ % 400))
open_display() {
  number=$((number + 1))
  tries=0
  while :; do
    [ "${server_resets:-no}" = yes ] && resets="" || resets="-noreset"
    Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp -audit 4 $resets >"$tmp/xvfb.log" 2>&1 &
    xvfb=$!
    until [ -S "/tmp/.X11-unix/X$number" ] &&
      [ "$(tr -d ' \n' <"/tmp/.X$number-lock" 2>/dev/null)" = "$xvfb" ]; do
      alive "$xvfb" || break
      [ "$(date +%s)" -le "$give_up" ] || fail "the X server never listened"
      sleep 0.1 # the pace of the polling
    done
    alive "$xvfb" && break
    # Another server holds that number.
    wait "$xvfb" 2>/dev/null
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || fail "no X server started: $(tail -5 "$tmp/xvfb.log")"
    number=$((number + 1))
  done
  export DISPLAY=":$number"
}
open_display

# Ends the display's server and waits for its end. Its number stays taken
# until the test ends: a program still to connect to the display that
# went must find no server there, not one that another test started on
# the number it left free. The server's lock file names a live
# process (the test's shell), which a server starting takes for one
# serving that number.
close_display() {
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null
  xvfb=""
  lock="/tmp/.X${DISPLAY#:}-lock"
  (set -C && printf '%10d\n' $$ >"$lock") 2>/dev/null && kept="$kept $lock"
}

# A private home, runtime and temporary folder (where its socket lives), so
# that it meets no other program.
mkdir -m 700 "$tmp/home" "$tmp/run"
export HOME="$tmp/home" XDG_RUNTIME_DIR="$tmp/run" TMPDIR="$tmp" QTWEBENGINE_DISABLE_SANDBOX=1
# A session bus where none listens, so that the D-Bus library fails to reach
# one at once: with none named on an X display, it starts one through a
# forked child, which in the sanitizer build can hang for good on the
# sanitizer's allocator, locked by another thread at the fork, and the
# program with it.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-session-bus"

# The document window: the program's window of class "vornic" (its others
# are Qt's own, never shown).
window() { xdotool search --all --onlyvisible --pid "$program" --classname '^vornic$' 2>/dev/null | head -n 1; }
wait_for_window() {
  while [ -z "$(window)" ]; do
    [ "$(date +%s)" -le "$give_up" ] || fail "no window came"
    alive "$program" || fail "the program ended before its window came"
    sleep 0.2 # the pace of the polling
  done
}

# Presses the Run key in the window of script $1 (its name without .vnx,
# raised and given the focus: the windows lie on one another, with no window
# manager) until the file $2 that the script writes as it starts is there;
# the window takes its shortcuts only once the program has seen it become
# active, so the key is pressed again while nothing ran.
run_script() {
  until [ -f "$2" ]; do
    [ "$(date +%s)" -le "$give_up" ] || fail "$1.vnx never started to run"
    alive "$program" || fail "the program ended before $1.vnx ran"
    w=$(xdotool search --onlyvisible --pid "$program" --name "$1" 2>/dev/null | head -n 1)
    [ -n "$w" ] && xdotool windowraise "$w" windowfocus --sync "$w" >>"$tmp/xdotool.log" 2>&1 &&
      xdotool key ctrl+r >>"$tmp/xdotool.log" 2>&1
    sleep 0.5 # the pace of the polling
  done
}

# The end of a program whose display went, in the round $1, with its exit
# status in `status` and its log $2: status 1, not by a signal, with no
# sanitizer report, one line that it lost the display $gone, and no word
# of the toolkit's or the X library's.
check_lost_end() {
  name=${2##*/}
  [ "$status" -le 128 ] || fail "$1: $name: ended by signal $((status - 128))"
  [ "$status" -eq 1 ] || fail "$1: $name: ended with status $status, not 1"
  ! grep -q "Sanitizer\|runtime error" "$2" || fail "$1: $name: the sanitizer reported"
  said=$(grep -c -x "vornic: lost the X display $gone" "$2")
  [ "$said" -eq 1 ] || fail "$1: $name: said $said lines that the display went, not one"
  ! grep -q "X11 connection broke\|XIO" "$2" || fail "$1: $name: the toolkit or the X library said more"
}

# Waits for the bare X client (tests/app/x_client.py) whose output is $1
# and whose process is $2 to say it is ready.
wait_for_ready() {
  until grep -q '^ready$' "$1" 2>/dev/null; do
    [ "$(date +%s)" -le "$give_up" ] || fail "${round:+$round: }a helper client never got ready"
    alive "$2" || fail "${round:+$round: }a helper client ended: $(cat "$1")"
    sleep 0.05 # the pace of the polling
  done
}

# Waits for the program to end, failing with $1 should it run on past the
# limit (the clean-up then ends it); its exit status in status.
wait_for_end() {
  while alive "$program"; do
    [ "$(date +%s)" -le "$give_up" ] || fail "$1"
    sleep 0.2 # the pace of the polling
  done
  wait "$program"
  status=$?
  program=""
}
