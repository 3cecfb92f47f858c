#!/bin/sh
# A script in the window commits a transaction that moved a file of the
# user's out of its temporary name (tmp-a.csv to tmp-a.csv.kept-1), then
# goes on; the program's X display goes before the run's page is out. The
# next run in the folder (vornic-run) names the kept file; the run after it
# says nothing more, and no record is left.
# Skipped (status 77) where Xvfb or xdotool is missing.
# Usage: kept_after_lost_display_test.sh PATH/TO/vornic PATH/TO/vornic-run
set -u
exe=${1:?path to vornic}
run=${2:?path to vornic-run}
test=kept_after_lost_display_test
. "$(dirname "$0")/own_display.sh"

mkdir "$tmp/w"
printf 'old\n' >"$tmp/w/a.csv"
printf "the user's notes\n" >"$tmp/w/tmp-a.csv"
printf 'relation v\ninsert "new"\ntransaction\nwrite "a.csv"\nend transaction\nwrite "committed.csv"\nset i = 0\nwhile i >= 0\n  set i = i + 1\nend while\n' \
  >"$tmp/w/long.vnx"
printf 'echo "reopened"\n' >"$tmp/w/next.vnx"

"$exe" "$tmp/w/long.vnx" >"$tmp/program.log" 2>&1 &
program=$!
wait_for_window
run_script long "$tmp/w/committed.csv"
close_display
wait_for_end "the program kept running after its display went"
[ "$status" -eq 1 ] || fail "the program ended with status $status, not 1"
[ "$(cat "$tmp/w/tmp-a.csv.kept-1")" = "the user's notes" ] || fail "tmp-a.csv.kept-1 does not hold the user's notes"

out=$("$run" "$tmp/w/next.vnx" 2>&1)
case "$out" in
  *"held a file that transaction did not write: it is kept in tmp-a.csv.kept-1"*) ;;
  *) fail "the next run did not name tmp-a.csv.kept-1: $out" ;;
esac
again=$("$run" "$tmp/w/next.vnx" 2>&1)
[ "$again" = "reopened" ] || fail "the run after it said: $again"
left=$(ls -A "$tmp/w" | grep '^\.vornic-transaction')
[ -z "$left" ] || fail "left in the folder: $left"
echo "kept_after_lost_display_test: the next run named tmp-a.csv.kept-1, once"
