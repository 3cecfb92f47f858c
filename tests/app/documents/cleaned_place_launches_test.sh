#!/bin/sh
# The running program's meeting place cleaned while it runs, on an X display
# of its own (Xvfb): its socket removed (as a cleaner of old files does), the
# socket and its lock, the runtime folder removed and made again (a new
# login), the user's folder in the temporary folder removed. The program
# listens again where a launch looks, and a launch of a file has it opened
# in the running program, the launch ending with status 0. Its windows then
# closed one by one (the Close key in each), it ends with status 0 and
# leaves no socket behind.
# Then a second program: the first stopped (SIGSTOP) while its socket and
# lock are removed, a launch becomes the running program. The first, going
# on and then closed, leaves the second one's socket, which a later launch
# still reaches.
# Skipped (status 77) where Xvfb or xdotool is missing.
# Usage: cleaned_place_launches_test.sh PATH/TO/vornic
set -u
exe=${1:?path to vornic}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "cleaned_place_launches_test: skipped: no $tool (scripts/setup.sh installs it)"
    exit 77
  }
done

top=$(mktemp -d)
pids=""
xvfb=""
cleanup() {
  for p in $pids; do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
  for p in $pids; do wait "$p" 2>/dev/null; done
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$top"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
. "$(dirname "$0")/../show_logs.sh"
# Says why the case failed, then every log of the case whole, each under
# its name.
fail() {
  echo "cleaned_place_launches_test: $case: $* (opened: $(cat "$tmp/opened" 2>/dev/null))" >&2
  show_logs "$tmp"/*.log
  exit 1
}
alive() { kill -0 "$1" 2>/dev/null; }

# Waits are for what they wait for; the limit (five minutes) only ends a
# wait that would never end.
ceiling=300
case=xvfb
tmp=$top
give_up=$(($(date +%s) + ceiling))
# A server that does not reset when its last client leaves, as a session's
# does not: a reset closes a connection still being set up.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$top/display" 2>"$top/xvfb.log" &
xvfb=$!
until grep -q '^[0-9][0-9]*$' "$top/display" 2>/dev/null; do
  [ "$(date +%s)" -le "$give_up" ] || fail "the X server never listened"
  alive "$xvfb" || fail "the X server ended"
  sleep 0.1 # the pace of the polling
done
export DISPLAY=":$(cat "$top/display")" QTWEBENGINE_DISABLE_SANDBOX=1
# A session bus where none listens (see tests/app/own_display.sh).
export DBUS_SESSION_BUS_ADDRESS="unix:path=$top/no-session-bus"

# The socket in folder $1 (some "vornic-documents-*"), printed; false when
# there is none.
socket_in() {
  for f in "$1"/vornic-documents-*; do
    [ -S "$f" ] && echo "$f" && return 0
  done
  return 1
}
# Waits until a socket is in folder $1.
until_listening() {
  give_up=$(($(date +%s) + ceiling))
  until socket_in "$1" >/dev/null; do
    [ "$(date +%s)" -le "$give_up" ] || fail "no program listened in $1"
    alive "$2" || fail "the program ended"
    sleep 0.1 # the pace of the polling
  done
}
# Waits until program $1 has opened file $2.
until_opened() {
  give_up=$(($(date +%s) + ceiling))
  until grep -q "^$1 $2\$" "$tmp/opened"; do
    [ "$(date +%s)" -le "$give_up" ] || fail "$2 never opened in $1"
    sleep 0.1 # the pace of the polling
  done
}
# A launch of file $1 that must hand it over: it ends with status 0.
launch() {
  timeout "$ceiling" "$exe" "$1" >>"$tmp/launch.log" 2>&1
  status=$?
  [ $status -eq 0 ] || fail "the launch of $1 ended with $status"
}
# Closes every window of program $1 as its user does, with the Close key in
# each, and waits for its end; it must end with status 0.
close_program() {
  give_up=$(($(date +%s) + ceiling))
  while alive "$1"; do
    [ "$(date +%s)" -le "$give_up" ] || fail "program $1 did not end once its windows were closed"
    w=$(xdotool search --all --onlyvisible --pid "$1" --classname '^vornic$' 2>/dev/null | head -n 1)
    if [ -n "$w" ] && eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"; then
      xdotool mousemove --window "$w" $((WIDTH / 2)) $((HEIGHT / 2)) click 1 windowfocus --sync "$w" key ctrl+w \
        >>"$tmp/xdotool.log" 2>&1
    fi
    sleep 0.5 # the pace of the polling
  done
  wait "$1"
  status=$?
  [ $status -eq 0 ] || fail "program $1 ended with $status"
}
# A new program in folders of its own ($1 "users-folder": no runtime
# folder), listening in $place; its pid in $first.
start_case() {
  tmp="$top/$1"
  mkdir -p "$tmp/run" && chmod 700 "$tmp/run"
  : >"$tmp/opened"
  printf 'echo "one"\n' >"$tmp/one.vnx"
  printf 'echo "two"\n' >"$tmp/two.vnx"
  export TMPDIR="$tmp" HOME="$tmp" VORNIC_PROBE_OPENED="$tmp/opened"
  if [ "$1" = users-folder ]; then
    unset XDG_RUNTIME_DIR
    place="$tmp/vornic-$(id -u)"
  else
    export XDG_RUNTIME_DIR="$tmp/run"
    place="$tmp/run"
  fi
  "$exe" >"$tmp/first.log" 2>&1 &
  first=$!
  pids="$first"
  until_listening "$place" "$first"
}

# The cleanings one after another, each followed by a launch: three in the
# runtime folder with one program, then the user's folder with another.
for case in socket socket-and-lock runtime-folder users-folder; do
  case $case in
  socket) start_case runtime ;;
  users-folder) start_case users-folder ;;
  esac
  socket=$(socket_in "$place")
  case $case in
  socket) rm -f "$socket" ;;
  socket-and-lock) rm -f "$socket" "$socket.lock" ;;
  runtime-folder) rm -rf "$place" && mkdir -m 700 "$place" ;;
  users-folder) rm -rf "$place" ;;
  esac
  # With only the socket gone the lock is still held, and the launch waits
  # for the program; with the lock gone too, a launch before the program
  # listens again would be a program itself: it comes once it does.
  [ "$case" = socket ] || until_listening "$place" "$first"
  printf 'echo "%s"\n' "$case" >"$tmp/$case.vnx"
  launch "$tmp/$case.vnx"
  until_opened "$first" "$tmp/$case.vnx"
  echo "cleaned_place_launches_test: $case: the launch reached the running program"
  case $case in
  runtime-folder | users-folder)
    close_program "$first"
    pids=""
    ! socket_in "$place" >/dev/null || fail "the program left its socket behind"
    ;;
  esac
done

case=second-program
start_case second-program
socket=$(socket_in "$place")
kill -STOP "$first"
rm -f "$socket" "$socket.lock"
"$exe" "$tmp/one.vnx" >"$tmp/second.log" 2>&1 &
second=$!
pids="$first $second"
until_opened "$second" "$tmp/one.vnx"
until_listening "$place" "$second"
before=$(ls -i "$socket")
kill -CONT "$first"
close_program "$first"
pids="$second"
[ "$(ls -i "$socket" 2>/dev/null)" = "$before" ] || fail "the first program removed the second one's socket"
launch "$tmp/two.vnx"
until_opened "$second" "$tmp/two.vnx"
close_program "$second"
pids=""
echo "cleaned_place_launches_test: second-program: its socket outlived the first program"
