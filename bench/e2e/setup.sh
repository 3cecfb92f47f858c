#!/bin/sh
# Installs what only the end-to-end benchmark needs, beside the build's own
# packages (scripts/setup.sh): Miller from Debian and DuckDB's Node.js
# package under bench/e2e/node_modules (not committed). CI never runs this.
set -eu
cd "$(dirname "$0")"
if ! command -v mlr >/dev/null 2>&1; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends miller >/dev/null
fi
for tool in sqlite3 node npm; do
  command -v $tool >/dev/null 2>&1 || { echo "bench/e2e: $tool is missing" >&2; exit 1; }
done
if [ ! -d node_modules/@duckdb/node-api ]; then
  npm install --no-save --no-package-lock --prefix . @duckdb/node-api >/dev/null
fi
