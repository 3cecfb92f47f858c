#!/bin/sh
# The end-to-end benchmark in one command: installs Miller and DuckDB's Node
# package if missing, builds vornic-run and the stop probe (release), writes
# the data (bench/e2e/data-FACTS, not committed): FACTS rows of facts and a
# tenth as many customers; runs Vornic, SQLite, Miller and single-threaded
# DuckDB RUNS times each (default 5), interleaved (A, B, C, D, A, B, ...),
# prints the table and checks the results agree, then measures how fast a
# stopped run ends.
# Usage: bench/e2e/run.sh [FACTS] [RUNS]   FACTS: 1M (default), 10M or a
# number.  BUILD=dir uses another build folder; TOOLS="Vornic DuckDB" runs
# only the tools whose names start so.
set -eu
HERE="$(cd "$(dirname "$0")" && pwd)"
ROOT="$(cd "$HERE/../.." && pwd)"
FACTS="${1:-1M}"
RUNS="${2:-5}"
case "$FACTS" in
  *M) FACTS=$(( ${FACTS%M} * 1000000 )) ;;
  *K) FACTS=$(( ${FACTS%K} * 1000 )) ;;
esac
CUSTOMERS=$(( FACTS / 10 ))
BUILD="${BUILD:-$ROOT/build-e2e}"
DATA="$HERE/data-$FACTS"

"$HERE/setup.sh"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVORNIC_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j6 --target vornic-run vornic-stop-probe >/dev/null

if [ ! -f "$DATA/facts.csv" ] || [ ! -f "$DATA/customers.csv" ]; then
  echo "writing the data into $DATA"
  python3 "$HERE/gen_data.py" "$DATA" "$FACTS" "$CUSTOMERS"
fi
cp "$HERE/workload.vnx" "$DATA/workload.vnx"

echo "wall seconds per run:"
python3 "$HERE/compare.py" "$DATA" "$BUILD/interpreter/cli/vornic-run" "$RUNS"
status=$?
"$BUILD/bench/vornic-stop-probe" "$DATA/workload.vnx" || status=1
exit $status
