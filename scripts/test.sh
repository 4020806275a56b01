#!/usr/bin/env bash
# Installs what is missing, builds, starts a throw-away PostgreSQL server and
# runs every test through CTest. Database tests that need the server run on
# it; everything else runs on SQLite files and loopback TCP.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/cups-test-printer.sh
eval "$(bash scripts/pg-test-server.sh start)"
trap 'bash "$root/scripts/pg-test-server.sh" stop "${OVHL7_TEST_PGDIR:-/nonexistent}" || true' EXIT
cd build
ctest --output-on-failure -j2 --timeout 600
