#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A throw-away PostgreSQL server for the line tests: its data, its Unix
# socket and its log in one folder, no TCP at all. The server refuses to run
# as root, so as root it runs as the postgres user.
#   pg_server.sh start DIR   fresh cluster in DIR, started and waited for
#   pg_server.sh stop DIR    stopped (immediate) and DIR removed
#   pg_server.sh pause DIR / resume DIR   stop and start the same cluster
set -euo pipefail

action=$1
dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
if [[ -z "$bin" ]]; then
  echo "pg_server: no PostgreSQL server installed (Debian package postgresql)" >&2
  exit 1
fi

as_server() {
  if [[ $(id -u) -eq 0 ]]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

ctl_start() {
  as_server "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -c listen_addresses='' -c max_connections=100" start >/dev/null
}

case "$action" in
  start)
    if [[ -d "$dir/data" ]]; then
      as_server "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    mkdir -p "$dir"
    chmod 0755 "$dir"
    if [[ $(id -u) -eq 0 ]]; then chown postgres: "$dir"; fi
    as_server "$bin/initdb" -D "$dir/data" -U postgres --auth-local=trust \
      --auth-host=reject -E UTF8 --locale=C >/dev/null
    # One role with a password (scram) for the refused-password case; every
    # other local connection is trusted.
    printf 'local all qv_password scram-sha-256\nlocal all all trust\n' >"$dir/hba.conf"
    if [[ $(id -u) -eq 0 ]]; then chown postgres: "$dir/hba.conf"; fi
    as_server cp "$dir/hba.conf" "$dir/data/pg_hba.conf"
    ctl_start
    "$bin/psql" -h "$dir" -U postgres -d postgres -q -v ON_ERROR_STOP=1 \
      -c "CREATE ROLE qv_password LOGIN PASSWORD 'right-one'" >/dev/null
    ;;
  pause)
    as_server "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
  resume)
    ctl_start
    ;;
  stop)
    if [[ -d "$dir/data" ]]; then
      as_server "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: pg_server.sh start|stop|pause|resume DIR" >&2
    exit 64
    ;;
esac
