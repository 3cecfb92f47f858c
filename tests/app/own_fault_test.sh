#!/bin/sh
# A fault of the program's own, with its X display there, still ends it as
# a crash: the watch on the display, which turns a fault on a gone display
# into the program's end with status 1, hides nothing while the display is
# there. With its window up, the program is sent SIGSEGV, then SIGBUS,
# then SIGSEGV while another client holds the server grabbed, and then
# (where gdb can attach to it) made to fault for real, its main thread sent
# to address 0. In the optimised build it ends by that signal; in the
# sanitizer build (second argument "sanitize") the sanitizer reports it, as
# it did before the watch. Either way it never says it lost the display.
# Skipped (status 77) where Xvfb or xdotool is missing.
# Usage: own_fault_test.sh PATH/TO/vornic [sanitize|plain]
set -u
exe=${1:?path to vornic}
build=${2:-}
test=own_fault_test
. "$(dirname "$0")/own_display.sh"

printf 'relation fruit\ninsert "apple"\nprint\n' >"$tmp/a.vnx"

# Each fault: its signal's number and how it comes, sent by kill, sent
# while another client holds the server grabbed for two seconds (the
# program's question whether the display is there is answered only once
# the grab ends: the display is there all the same), or raised by the
# kernel as the main thread runs at address 0 (set by gdb).
faults="11:sent 7:sent 11:grabbed 11:jump"
done_faults=""

# The sanitizer's report is looked for by its first line: naming its
# frames (of the web engine's large library among them) only costs time.
if [ "$build" = sanitize ]; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}symbolize=0"
fi

for fault in $faults; do
  # Each round's waits have the limit of their own.
  give_up=$(($(date +%s) + 300))
  signal=${fault%:*}
  how=${fault#*:}
  echo "$test: signal $signal ($how), from $(date +%T)"
  if [ "$how" = jump ] && ! command -v gdb >/dev/null 2>&1; then
    echo "$test: no gdb: the fault that jumps to address 0 is left out"
    continue
  fi
  if [ "$how" = grabbed ] && ! command -v python3 >/dev/null 2>&1; then
    echo "$test: no python3: the fault under another client's grab is left out"
    continue
  fi
  "$exe" "$tmp/a.vnx" >"$tmp/program.log" 2>&1 &
  program=$!
  wait_for_window
  if [ "$how" = sent ]; then
    kill -"$signal" "$program"
  elif [ "$how" = grabbed ]; then
    python3 "$(dirname "$0")/x_client.py" grab 2 >"$tmp/grab.out" 2>&1 &
    grabber=$!
    wait_for_ready "$tmp/grab.out" "$grabber"
    kill -"$signal" "$program"
    wait "$grabber" || fail "the grabbing client failed: $(cat "$tmp/grab.out")"
  elif ! gdb -p "$program" -batch -nx -ex 'set $pc = 0' -ex detach >"$tmp/gdb.log" 2>&1 ||
    grep -q "ptrace: Operation not permitted" "$tmp/gdb.log"; then
    # A machine that lets no process trace another (Yama's ptrace scope).
    echo "$test: gdb may not attach to the program: the fault that jumps to address 0 is left out"
    kill "$program"
    wait "$program" 2>/dev/null
    program=""
    continue
  fi
  wait_for_end "signal $signal ($how): the program kept running"
  ! grep -q "lost the X display" "$tmp/program.log" || fail "signal $signal ($how): said it lost the display"
  if [ "$build" = sanitize ]; then
    grep -q "ERROR: AddressSanitizer: \(SEGV\|BUS\)" "$tmp/program.log" ||
      fail "signal $signal ($how): no sanitizer report (status $status)"
  else
    [ "$status" -eq $((128 + signal)) ] || fail "signal $signal ($how): ended with status $status"
  fi
  done_faults="$done_faults $fault"
done
echo "$test: ended by its faults ($done_faults ), the display there"
