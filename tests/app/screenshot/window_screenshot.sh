#!/bin/sh
# Takes a picture of a document window under Xvfb, for a person to look at
# (never compared with anything): a script typed in, run, its result shown.
# Usage: tests/app/screenshot/window_screenshot.sh BUILD_DIR OUT.png [SCRIPT]
set -eu
build=${1:?build dir}; out=${2:?out.png}; shift 2
exec xvfb-run -a -s "-screen 0 1400x800x24" "$build/tests/app_window_screenshot" "$out" "$@"
