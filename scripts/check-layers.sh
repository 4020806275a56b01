#!/usr/bin/env bash
# Checks the layering of the sources:
#  1. only src/db/ talks to the database drivers: no other file in src/,
#     tools/, bench/ or tests/ includes sqlite3.h or a Qt SQL header;
#  2. the folders of src/ include each other without a cycle (an
#     `#include "X/..."` in src/Y/ is the edge Y -> X).
# Prints what it finds and exits non-zero when either check fails.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0

# --- 1. database headers outside src/db/ -----------------------------------
driver_include='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]((sqlite3\.h)|(QSql[A-Za-z]*)|(qsql[a-z_]*\.h)|(QtSql(/[^>"]*)?))[>"]'
offenders=$(grep -rnE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
    "$driver_include" src tools bench tests 2>/dev/null | grep -v '^src/db/' || true)
if [ -n "$offenders" ]; then
    echo "Database headers included outside src/db/ ($(wc -l <<<"$offenders") includes in" \
        "$(cut -d: -f1 <<<"$offenders" | sort -u | wc -l) files):"
    sed 's/^/  /' <<<"$offenders"
    status=1
else
    echo "Database headers: only src/db/ includes sqlite3.h or Qt SQL headers."
fi
echo

# --- 2. include graph between the folders of src/ --------------------------
folders=$(find src -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort)
# "from to file" for every include of another folder of src/.
includes=$(
    for from in $folders; do
        (grep -rnoE --include='*.h' --include='*.hpp' --include='*.cpp' --include='*.cc' \
            '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"][A-Za-z0-9_]+/' "src/$from" 2>/dev/null ||
            true) |
            awk -v from="$from" -v folders="$folders" '
                BEGIN { n = split(folders, f, /[[:space:]]+/); for (i = 1; i <= n; i++) known[f[i]] = 1 }
                {
                    file = $0; sub(/:.*/, "", file)
                    to = $0; sub(/^.*[<"]/, "", to); sub(/\/$/, "", to)
                    if ((to in known) && to != from) print from, to, file
                }'
    done
)
edges=$(awk '{ print $1, $2 }' <<<"$includes" | sed '/^ *$/d' | sort | uniq -c |
    awk '{ print $2, $3, $1 }')

echo "Include graph of src/ (folder -> folder it includes, number of includes):"
if [ -n "$edges" ]; then
    awk '{ printf "  %s -> %s (%d)\n", $1, $2, $3 }' <<<"$edges"
else
    echo "  (no includes between folders)"
fi
echo

# tsort reports each loop it breaks on standard error, one folder a line
# in the order of the edges ("tsort: -: input contains a loop:" first).
loops=$(awk '{ print $1, $2 }' <<<"$edges" | tsort 2>&1 >/dev/null |
    awk '/input contains a loop/ { if (l != "") print l; l = ""; next }
         /^tsort: / { sub(/^tsort: /, ""); l = (l == "" ? $0 : l " " $0) }
         END { if (l != "") print l }' || true)
if [ -n "$loops" ]; then
    while read -ra hops; do
        hops+=("${hops[0]}")
        echo "Cycle in the include graph: $(printf '%s -> ' "${hops[@]}" | sed 's/ -> $//')"
        for ((i = 0; i + 1 < ${#hops[@]}; i++)); do
            awk -v a="${hops[i]}" -v b="${hops[i + 1]}" \
                '$1 == a && $2 == b { print "  " a " -> " b ": " $3 }' <<<"$includes" | sort -u
        done
    done <<<"$loops"
    status=1
else
    echo "Include graph: no cycle."
fi

exit $status
