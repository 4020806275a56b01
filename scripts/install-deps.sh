#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# when they are missing, then checks that the programs the tests start are
# there. Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake ccache pkg-config
  qt6-base-dev libqt6sql6-psql libqt6sql6-odbc libsqlite3-dev
  unixodbc tdsodbc odbc-postgresql
  unixodbc-dev libgtest-dev libgmock-dev libbenchmark-dev
  # /health and /metrics, TLS key checks, systemd readiness and watchdog
  qt6-httpserver-dev qt6-websockets-dev libssl-dev libsystemd-dev
  # the TLS tests make their certificates with the openssl program
  openssl
  # the tests: a throw-away PostgreSQL server, and python-hl7's mllp_send as a
  # second, independent MLLP sender
  postgresql python3-hl7
  # vouchers printed to a real CUPS queue: the PDF printer, and the tools the
  # test reads the job (ipptool) and the PDF (pdftotext) with
  cups cups-ipp-utils printer-driver-cups-pdf poppler-utils
  # the fuzz targets (fuzz/, scripts/fuzz.sh): clang with libFuzzer
  clang libclang-rt-14-dev
)

# Without these the tests that need them would only skip.
check_test_programs() {
  local ok=0
  command -v mllp_send >/dev/null || { echo "mllp_send (python3-hl7) is missing" >&2; ok=1; }
  ls /usr/lib/postgresql/*/bin/initdb >/dev/null 2>&1 ||
    { echo "PostgreSQL server binaries (postgresql) are missing" >&2; ok=1; }
  return $ok
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  check_test_programs
  exit
fi

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
check_test_programs
