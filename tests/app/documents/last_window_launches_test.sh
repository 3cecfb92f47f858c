#!/bin/sh
# Ten launches at the moment the running program's last window closes. The
# program closes its one window (as a window manager does, by its probe)
# right as the first launch's list arrives, so that hand-over meets a
# program that is ending, and the other nine come at the same time. Each
# launch either hands its file to a program that opens it and goes on, or
# becomes the one new program, which the others then hand their files to.
# In the end exactly one program runs, every file is open in it once, the
# program that ended did so with status 0 and every launch that ended did
# so with status 0. Several rounds, each with private temporary and runtime
# folders (the local socket and its lock live in the latter), offscreen.
# Usage: last_window_launches_test.sh PATH/TO/vornic [ROUNDS]
set -u
exe=${1:?path to vornic}
rounds=${2:-3}
launches=10
top=$(mktemp -d)
pids=""
cleanup() {
  for p in $pids; do kill "$p" 2>/dev/null; done
  for p in $pids; do wait "$p" 2>/dev/null; done
  rm -rf "$top"
}
trap cleanup EXIT
. "$(dirname "$0")/../show_logs.sh"
# Says why the round failed ($1), then each log named after it whole, under
# its name.
fail() {
  echo "last_window_launches_test: round $round: $1 (program: ${first:-}, launches:${launched:-})" >&2
  shift
  show_logs "$@"
  exit 1
}
alive() { kill -0 "$1" 2>/dev/null; }
# The running program's socket: some "vornic-documents-*" in the runtime folder.
listening() {
  for f in "$tmp"/run/vornic-documents-*; do
    [ -S "$f" ] && return 0
  done
  return 1
}

export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
# Waits are for what they wait for; the limit (five minutes) only ends a
# wait that would never end.
ceiling=300

round=1
while [ "$round" -le "$rounds" ]; do
  tmp="$top/$round"
  mkdir -p "$tmp/run" && chmod 700 "$tmp/run"
  export TMPDIR="$tmp" XDG_RUNTIME_DIR="$tmp/run" VORNIC_PROBE_OPENED="$tmp/opened"
  : >"$tmp/opened"
  i=1
  while [ "$i" -le "$launches" ]; do
    printf 'echo "%s"\n' "$i" >"$tmp/doc$i.vnx"
    i=$((i + 1))
  done
  printf 'echo "marker"\n' >"$tmp/marker.vnx"

  # The running program with its untitled window, listening.
  VORNIC_PROBE_CLOSE_AT_HAND_OVER=1 "$exe" >"$tmp/first.log" 2>&1 &
  first=$!
  pids="$first"
  give_up=$(($(date +%s) + ceiling))
  until listening; do
    [ "$(date +%s)" -le "$give_up" ] || fail "the program never listened" "$tmp/first.log"
    alive "$first" || fail "the program ended at its start" "$tmp/first.log"
    sleep 0.1 # the pace of the polling
  done

  # Ten launches at once.
  launched=""
  i=1
  while [ "$i" -le "$launches" ]; do
    "$exe" "$tmp/doc$i.vnx" >"$tmp/launch$i.log" 2>&1 &
    launched="$launched $!"
    i=$((i + 1))
  done
  pids="$first$launched"

  # Settled: each program has ended or holds a document (a launch that
  # became the program opens its own file at its start).
  settled() {
    for p in $pids; do
      alive "$p" || continue
      grep -q "^$p " "$tmp/opened" || return 1
    done
    return 0
  }
  give_up=$(($(date +%s) + ceiling))
  until settled; do
    [ "$(date +%s)" -le "$give_up" ] || fail "the launches never settled (running: $(for p in $pids; do alive "$p" && printf '%s ' "$p"; done))"
    sleep 0.1 # the pace of the polling
  done

  # One more launch, after all others: once its file is open, every
  # hand-over answered before it has been opened too.
  timeout "$ceiling" "$exe" "$tmp/marker.vnx" >"$tmp/marker.log" 2>&1
  status=$?
  [ $status -eq 0 ] || fail "the marker launch ended with $status" "$tmp/marker.log"
  give_up=$(($(date +%s) + ceiling))
  until grep -q " $tmp/marker.vnx\$" "$tmp/opened"; do
    [ "$(date +%s)" -le "$give_up" ] || fail "the marker's file never opened"
    sleep 0.1 # the pace of the polling
  done

  running=""
  for p in $pids; do
    if alive "$p"; then
      running="$running $p"
    else
      wait "$p"
      status=$?
      [ $status -eq 0 ] || fail "process $p ended with $status (first: $first)" "$tmp"/*.log
    fi
  done
  set -- $running
  [ $# -eq 1 ] || fail "$# programs run:$running (first: $first; opened: $(cat "$tmp/opened"))"
  survivor=$1
  i=1
  while [ "$i" -le "$launches" ]; do
    doc="$tmp/doc$i.vnx"
    everywhere=$(grep -c " $doc\$" "$tmp/opened")
    there=$(grep -c "^$survivor $doc\$" "$tmp/opened")
    [ "$everywhere" -eq 1 ] && [ "$there" -eq 1 ] ||
      fail "doc$i.vnx opened $everywhere times, $there in the running program (opened: $(cat "$tmp/opened"))"
    i=$((i + 1))
  done
  echo "last_window_launches_test: round $round: one program ($survivor) holds all $launches files"

  for p in $pids; do kill "$p" 2>/dev/null; done
  for p in $pids; do wait "$p" 2>/dev/null; done
  pids=""
  round=$((round + 1))
done
echo "last_window_launches_test: $rounds rounds"
