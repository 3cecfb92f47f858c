#!/bin/sh
# Takes a picture of the last-resort dialog under Xvfb on a 1366 x 768
# screen, for a person to look at (never compared with anything).
# Usage: tests/app/screenshot/lastresort_screenshot.sh BUILD_DIR OUT.png [FRAMES]
set -eu
build=${1:?build dir}; out=${2:?out.png}; shift 2
exec xvfb-run -a -s "-screen 0 1366x768x24" "$build/tests/app_lastresort_screenshot" "$out" "$@"
