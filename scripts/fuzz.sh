#!/bin/sh
# Runs one libFuzzer target from its checked-in seed corpus.
# Usage: scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
#   e.g. scripts/fuzz.sh formats_xml_fuzz 1200 -jobs=1
# Builds build-fuzz with clang first (configured once). New inputs go to
# build-fuzz/corpus/TARGET, so the seeds in fuzz/corpus/TARGET stay as
# committed; crashes are written into build-fuzz/crashes/.
set -eu
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 TARGET [SECONDS] [libFuzzer options...]" >&2; exit 2; }
TARGET=$1
SECONDS_=${2:-300}
[ $# -ge 2 ] && shift 2 || shift 1
BUILD=${BUILD:-build-fuzz}
if [ ! -f "$BUILD/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVORNIC_FUZZ=ON -DVORNIC_TESTS=OFF >/dev/null
fi
# One build at a time in the folder: targets started side by side would
# otherwise build the same libraries at once.
flock "$BUILD/.build.lock" cmake --build "$BUILD" -j4 --target "$TARGET"
mkdir -p "$BUILD/corpus/$TARGET" "$BUILD/crashes"
SEEDS=""
[ -d "fuzz/corpus/$TARGET" ] && SEEDS="fuzz/corpus/$TARGET"
# An undefined-behaviour report is a finding: stop there and keep the input
# (the sanitizer would otherwise print it and go on).
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
exec "$BUILD/fuzz/$TARGET" -max_total_time="$SECONDS_" -artifact_prefix="$BUILD/crashes/$TARGET-" \
  -print_final_stats=1 "$@" "$BUILD/corpus/$TARGET" $SEEDS
