#!/bin/sh
# Builds the program and runs a script headless: the given script, or the
# small example tour. Until the application window exists, the result is
# the run's wikitext (or its HTML with --html) on the terminal.
set -eu
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target vornic vornic-run
./build/app/vornic
if [ $# -eq 0 ]; then
  set -- tests/interpreter/scripts/hello.vnx
fi
exec ./build/interpreter/cli/vornic-run "$@"
