#!/usr/bin/env bash
# Builds the interface and starts it on the embedded SQLite database, with the
# program folder site/ (created on first run with a demo OVHL7.INI). Shows the
# window when a display exists, runs headless otherwise. Extra arguments are
# passed to ovhl7 (e.g. --service).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
site="${OVHL7_HOME:-$PWD/site}"
mkdir -p "$site"
if [ ! -f "$site/OVHL7.INI" ]; then
  printf '[HL7]\r\nProvider=SQLite\r\nSQLServer=\r\nDatabase1=ORVANE\r\nPort=2020\r\nQuote=Y\r\nTest=N\r\nSplitLog=N\r\nPrinterCount=0\r\n' >"$site/OVHL7.INI"
  echo "Created $site/OVHL7.INI (SQLite database ORVANE, port 2020, MLLP framing on)"
fi
exec build/ovhl7 --home "$site" "$@"
