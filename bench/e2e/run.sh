#!/bin/sh
# The end-to-end benchmark in one command: installs Miller and DuckDB's Node
# package if missing, builds vornic-run and the stop probe (release), writes
# the data (bench/e2e/data, not committed), runs Vornic, SQLite, Miller and
# single-threaded DuckDB RUNS times each (default 5), prints the table and
# checks the results agree, then measures how fast a stopped run ends.
# Usage: bench/e2e/run.sh [RUNS]   (BUILD=dir to use another build folder)
set -eu
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
RUNS="${1:-5}"
BUILD="${BUILD:-$ROOT/build-e2e}"
DATA="$HERE/data"

"$HERE/setup.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNIC_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j6 --target vornic-run vornic-stop-probe >/dev/null

if [ ! -f "$DATA/facts.csv" ] || [ ! -f "$DATA/customers.csv" ]; then
  echo "writing the data into $DATA"
  python3 "$HERE/gen_data.py" "$DATA"
fi
cp "$HERE/workload.vnx" "$DATA/workload.vnx"

echo "wall seconds per run:"
python3 "$HERE/compare.py" "$DATA" "$BUILD/interpreter/cli/vornic-run" "$RUNS"
status=$?
"$BUILD/bench/vornic-stop-probe" "$DATA/workload.vnx" || status=1
exit $status
