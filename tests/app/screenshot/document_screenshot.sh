#!/bin/sh
# Takes a picture of the program under Xvfb, for a person to look at (never
# compared with anything): started with a script document's path, the
# script run in its window, its result page and error icons shown.
# Usage: tests/app/screenshot/document_screenshot.sh BUILD_DIR OUT.png [SCRIPT.vnx]
# (default: the example tour, which prints a table; add a bad line to see
# an error icon).
set -eu
build=${1:?build dir}; out=${2:?out.png}
script=${3:-$(dirname "$0")/../../interpreter/scripts/hello.vnx}
exec xvfb-run -a -s "-screen 0 1400x800x24" "$build/tests/app_document_screenshot" "$out" "$script"
