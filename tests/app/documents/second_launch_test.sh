#!/bin/sh
# The program started twice: the first launch keeps running; a second launch
# with a document path hands the path to it (the first answers only once the
# whole list has arrived) and ends at once with status 0, without a window
# of its own; the first launch goes on. Offscreen, with private temporary
# and runtime folders (the local socket lives in the latter), so it meets no
# other program.
# Usage: second_launch_test.sh PATH/TO/vornic
set -u
exe=${1:?path to vornic}
tmp=$(mktemp -d)
first=""
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
. "$(dirname "$0")/../show_logs.sh"
# Says why the test failed ($1), then each log named after it whole, under
# its name.
fail() {
  echo "second_launch_test: $1" >&2
  shift
  show_logs "$@"
  exit 1
}

export TMPDIR="$tmp" QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 XDG_RUNTIME_DIR="$tmp/run"
mkdir -m 700 "$tmp/run"
printf 'echo "handed over"\n' > "$tmp/doc.vnx"
# The running program's socket: some "vornic-documents-*" in the runtime
# folder (its name also tells users and displays apart).
listening() {
  for f in "$tmp"/run/vornic-documents-*; do
    [ -S "$f" ] && return 0
  done
  return 1
}

# Waits are for what they wait for: the socket, the second launch's end. The
# limits (five minutes) only end a wait that would never end.
"$exe" >"$tmp/first.log" 2>&1 &
first=$!
give_up=$(($(date +%s) + 300))
while ! listening; do
  [ "$(date +%s)" -le "$give_up" ] || fail "the first launch never listened" "$tmp/first.log"
  kill -0 "$first" 2>/dev/null || fail "the first launch ended" "$tmp/first.log"
  sleep 0.1 # the pace of the polling
done

timeout 300 "$exe" "$tmp/doc.vnx" >"$tmp/second.log" 2>&1
status=$?
[ $status -eq 0 ] || fail "the second launch ended with $status" "$tmp/second.log"
kill -0 "$first" 2>/dev/null || fail "the first launch did not survive the hand-over" "$tmp/first.log"
echo "second_launch_test: handed over"
