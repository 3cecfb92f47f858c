#!/bin/sh
# Builds the program and opens the example tour (or the given script) in
# the application's window. Without a display it says so and runs the
# script headless through vornic-run instead, printing its wikitext (or its
# HTML fragment with --html), so a fresh machine always shows a result.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vornic vornic-run
html=""
if [ "${1:-}" = "--html" ]; then html="--html"; shift; fi
script="${1:-tests/interpreter/scripts/hello.vnx}"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/app/vornic "$script"
fi
echo "No display: running $script headless through vornic-run instead of opening the window."
exec ./build/interpreter/cli/vornic-run $html "$script"
