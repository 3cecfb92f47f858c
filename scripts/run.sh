#!/bin/sh
# Builds the program and opens the example tour (or every script given) in
# the application's windows. Without a display it says so and runs the
# scripts headless through vornic-run instead, printing their wikitext (or
# their HTML fragments with --html), so a fresh machine always shows a result.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vornic vornic-run
html=""
if [ "${1:-}" = "--html" ]; then html="--html"; shift; fi
if [ $# -eq 0 ]; then set -- tests/interpreter/scripts/hello.vnx; fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/app/vornic "$@"
fi
for script in "$@"; do
  echo "No display: running $script headless through vornic-run instead of opening the window."
  ./build/interpreter/cli/vornic-run $html "$script"
done
