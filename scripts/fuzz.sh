#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in a build folder of their
# own and runs each for the given number of seconds, after replaying the
# regression inputs of fuzz/regressions/<target>/. Seeds: the sample messages
# of tests/data/samples (framed for the framer).
#
#   bash scripts/fuzz.sh            # a minute each
#   bash scripts/fuzz.sh 3600       # an hour each
#   bash scripts/fuzz.sh 5 build/fuzz-build
#
# Prints each target's executions per second; exits non-zero on the first
# crash or failed property (the input is left in the build folder).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
build=$(realpath -m "${2:-$root/build-fuzz}")
targets=(framer splitter header rows ack)

command -v clang++ >/dev/null || { echo "clang++ is missing (scripts/install-deps.sh)" >&2; exit 1; }
if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DOVHL7_BUILD_FUZZ=ON -DOVHL7_BUILD_TESTS=OFF -DOVHL7_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j2 --target fuzz_all >/dev/null

# Seed corpora, made once.
seeds=$build/seeds
if [ ! -d "$seeds" ]; then
  mkdir -p "$seeds/plain" "$seeds/framed"
  i=0
  while IFS= read -r -d '' f; do
    i=$((i + 1))
    cp "$f" "$seeds/plain/$i"
    # The first byte of a framer or splitter input chooses how it is cut.
    { printf '\x07\x0b'; cat "$f"; printf '\x1c\r'; } >"$seeds/framed/$i"
    { printf '\x07'; cat "$f"; } >"$seeds/plain/cut$i"
  done < <(find "$root/tests/data/samples" -type f -name "*.hl7" -size -64k -print0)
fi

for t in "${targets[@]}"; do
  exe=$build/fuzz/fuzz_$t
  corpus=$build/corpus/$t
  mkdir -p "$corpus"
  regressions=$root/fuzz/regressions/$t
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$exe" "$regressions"/* >/dev/null 2>&1 || { echo "fuzz_$t: a regression input fails" >&2; \
      "$exe" "$regressions"/*; exit 1; }
  fi
  seed=$seeds/plain
  [ "$t" = framer ] && seed=$seeds/framed
  log=$build/fuzz_$t.log
  ( cd "$build" && "$exe" -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 \
      -print_final_stats=1 "$corpus" "$seed" ) >"$log" 2>&1 || {
    tail -40 "$log" >&2
    echo "fuzz_$t: failed, see $log" >&2
    exit 1
  }
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  persec=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  echo "fuzz_$t: $runs runs in ${seconds}s, $persec exec/s, no crash"
done
