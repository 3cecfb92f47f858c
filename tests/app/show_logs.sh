# Sourced by the tests that start the program: `show_logs FILE...` prints
# each file that is there whole, under its name, on the error stream, so
# that a failing test shows all that its programs (and the X server, where
# it keeps a log) said, in order.
show_logs() {
  for log in "$@"; do
    [ -f "$log" ] || continue
    echo "----- ${log##*/}"
    cat "$log"
  done >&2
}
