#!/usr/bin/env bash
# Makes sure a CUPS scheduler runs and offers the PDF printer queue the
# printing tests print to (printer-driver-cups-pdf writes each job as a PDF
# file, by default into ~/PDF of the user who printed). Prints why when it
# cannot; the tests then skip with "no CUPS PDF printer queue".
set -uo pipefail
queue=${OVHL7_TEST_PRINTER:-OVHL7-PDF}
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

command -v lpadmin >/dev/null || { echo "cups is not installed: printing tests skip" >&2; exit 0; }
[ -f "$ppd" ] || { echo "printer-driver-cups-pdf is not installed: printing tests skip" >&2; exit 0; }

if ! lpstat -r >/dev/null 2>&1 || lpstat -r 2>&1 | grep -q "not running"; then
  if command -v systemctl >/dev/null && systemctl is-system-running >/dev/null 2>&1; then
    systemctl start cups || true
  else
    cupsd || true # forks into the background
  fi
  for _ in $(seq 1 50); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.2
  done
fi
lpstat -r 2>/dev/null | grep -q "is running" ||
  { echo "the CUPS scheduler does not run: printing tests skip" >&2; exit 0; }

if ! lpstat -v "$queue" >/dev/null 2>&1; then
  lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd" 2>/dev/null ||
    { echo "cannot create the CUPS queue $queue: printing tests skip" >&2; exit 0; }
fi
cupsenable "$queue" 2>/dev/null || true
cupsaccept "$queue" 2>/dev/null || true
echo "CUPS queue $queue ready"
