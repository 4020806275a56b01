#!/usr/bin/env bash
# Starts a throw-away PostgreSQL server for the tests on 127.0.0.1, in a
# temporary folder, and prints the environment the tests read:
#   eval "$(bash scripts/pg-test-server.sh start)"   ...   bash scripts/pg-test-server.sh stop DIR
# restart DIR and halt DIR (an immediate stop that keeps the folder) are for
# tests that take a server of their own away.
set -euo pipefail
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
[ -n "$bindir" ] || { echo "echo 'PostgreSQL server binaries not found' >&2"; exit 0; }

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then su postgres -s /bin/bash -c "$*"; else bash -c "$*"; fi
}

case "${1:-}" in
start)
  dir=$(mktemp -d /tmp/ovhl7-pg.XXXXXX)
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  port=""
  for p in $(seq 55432 55482); do
    if ! (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null; then port=$p; break; fi
  done
  as_pg "$bindir/initdb -D $dir/data -A trust -U postgres >$dir/initdb.log 2>&1"
  as_pg "$bindir/pg_ctl -D $dir/data -w -l $dir/server.log -o \"-k $dir -p $port -c listen_addresses=127.0.0.1 -c fsync=off\" start >/dev/null"
  as_pg "$bindir/psql -h 127.0.0.1 -p $port -U postgres -d postgres -q -c \"create role \\\"MYB1104UB0\\\" login superuser password 'P7R2X904518836431QZT'\""
  echo "export OVHL7_TEST_PGHOST=127.0.0.1 OVHL7_TEST_PGPORT=$port OVHL7_TEST_PGDIR=$dir"
  ;;
restart)
  dir="${2:?folder}"
  as_pg "$bindir/pg_ctl -D $dir/data -w -m fast -l $dir/server.log restart >/dev/null"
  ;;
halt)
  dir="${2:?folder}"
  as_pg "$bindir/pg_ctl -D $dir/data -m immediate stop >/dev/null"
  ;;
stop)
  dir="${2:?folder}"
  as_pg "$bindir/pg_ctl -D $dir/data -m fast stop >/dev/null" || true
  rm -rf "$dir"
  ;;
*)
  echo "usage: $0 start | restart DIR | halt DIR | stop DIR" >&2; exit 2 ;;
esac
