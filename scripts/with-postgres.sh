#!/usr/bin/env bash
# Runs a command beside a private, throw-away PostgreSQL cluster and exports its address as
# RACKLINE_TEST_PG_URL. The cluster listens on a Unix socket in its own folder only (no TCP port,
# so parallel runs never collide) and is removed when the command ends.
set -euo pipefail
[ $# -gt 0 ] || { echo "usage: $0 command [args...]" >&2; exit 2; }

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "with-postgres: PostgreSQL server binaries not found (scripts/setup.sh installs them)" >&2; exit 1; }

work=$(mktemp -d /tmp/rackline-pg.XXXXXX)
as_owner=()
if [ "$(id -u)" -eq 0 ]; then
  # PostgreSQL refuses to run as root; the Debian package provides the postgres account.
  id postgres >/dev/null 2>&1 || { echo "with-postgres: no postgres user to run the server as" >&2; exit 1; }
  chown postgres "$work"
  as_owner=(runuser -u postgres --)
fi

stop() {
  "${as_owner[@]}" "$bin/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT

"${as_owner[@]}" "$bin/initdb" -D "$work/data" -A trust -U rackline --no-sync >"$work/initdb.log" 2>&1 \
  || { cat "$work/initdb.log" >&2; exit 1; }
"${as_owner[@]}" "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -s \
  -o "-c listen_addresses='' -k $work -p 5432 -c fsync=off -c max_connections=200" start \
  || { cat "$work/server.log" >&2; exit 1; }

export RACKLINE_TEST_PG_URL="postgresql://rackline@/postgres?host=$work&port=5432"
echo "with-postgres: test cluster on $work"
"$@"
