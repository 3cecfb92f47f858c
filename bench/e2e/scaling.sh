#!/bin/sh
# How Vornic's CPU time grows from a million facts to ten million: builds
# vornic-run (release), writes both data folders if missing (as run.sh
# does), then runs the workload on them in PAIRS interleaved pairs (default
# 11) and prints the ratio of the two sizes' medians and of their least
# times. Run apart, on a machine whose load drifts, each size's median
# would carry the drift of its own minutes into the ratio.
# Usage: bench/e2e/scaling.sh [PAIRS]   BUILD=dir uses another build folder.
set -eu
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
PAIRS="${1:-11}"
BUILD="${BUILD:-$ROOT/build-e2e}"

cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNIC_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j6 --target vornic-run >/dev/null
for FACTS in 1000000 10000000; do
  DATA="$HERE/data-$FACTS"
  if [ ! -f "$DATA/facts.csv" ] || [ ! -f "$DATA/customers.csv" ]; then
    echo "writing the data into $DATA"
    python3 "$HERE/gen_data.py" "$DATA" "$FACTS" $(( FACTS / 10 ))
  fi
  cp "$HERE/workload.vnx" "$DATA/workload.vnx"
done
echo "CPU seconds per run, $PAIRS pairs:"
python3 "$HERE/scaling.py" "$BUILD/interpreter/cli/vornic-run" "$HERE/data-1000000" "$HERE/data-10000000" "$PAIRS"
