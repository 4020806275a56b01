#!/usr/bin/env bash
# Takes the screenshots of the README (the main window with a few coloured
# log lines, the configuration dialog) on Qt's offscreen platform, into
# docs/ (or the folder given).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs}
[ -d build ] || cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2 --target ovhl7_screenshots
QT_QPA_PLATFORM=offscreen build/ovhl7_screenshots "$out"
ls -l "$out"/main-window.png "$out"/configuration-dialog.png
