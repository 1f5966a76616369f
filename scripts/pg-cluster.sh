#!/usr/bin/env bash
# pg-cluster.sh start DIR  -> starts a throw-away PostgreSQL cluster in DIR, prints "SOCKETDIR:PORT"
# pg-cluster.sh start DIR tcp -> the same, also listening on 127.0.0.1 (same port), where every
#                               user logs in with a password (scram-sha-256)
# pg-cluster.sh restart DIR -> restarts it (its sessions ended), on the same socket and port
# pg-cluster.sh down DIR   -> stops it as an administrator would, keeping DIR
# pg-cluster.sh up DIR     -> starts it again after down, on the same socket and port
# pg-cluster.sh stop DIR   -> stops it and removes DIR
# Runs the server as the "postgres" system user when called as root; trust authentication on a
# private Unix socket only (no TCP listener unless asked).
set -euo pipefail
cmd=$1; dir=$2; mode=${3:-}
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -x "$bindir/initdb" ] || { echo "PostgreSQL server binaries not found" >&2; exit 1; }
as_pg() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
case "$cmd" in
start)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
  chmod 700 "$dir"
  as_pg "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 >"$dir/initdb.log" 2>&1 \
    || { cat "$dir/initdb.log" >&2; exit 1; }
  mkdir -p "$dir/sock"; [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir/sock"
  chmod 755 "$dir" "$dir/sock"
  port=$(( 20000 + RANDOM % 20000 ))
  listen="''"
  if [ "$mode" = tcp ]; then
    listen=127.0.0.1
    printf 'local all all trust\nhost all all 127.0.0.1/32 scram-sha-256\n' >"$dir/data/pg_hba.conf"
  fi
  echo "-k $dir/sock -p $port -c listen_addresses=$listen -c max_connections=200 -c fsync=off" >"$dir/options"
  as_pg "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$(cat "$dir/options")" start >/dev/null \
    || { cat "$dir/server.log" >&2; exit 1; }
  echo "$dir/sock:$port"
  ;;
restart)
  # As an administrator restarts a server: its sessions are ended ("terminating connection due to
  # administrator command"), and it comes back on the same socket and port.
  as_pg "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -m fast restart >/dev/null \
    || { cat "$dir/server.log" >&2; exit 1; }
  ;;
down)
  as_pg "$bindir/pg_ctl" -D "$dir/data" -w -t 60 -m fast stop >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
  ;;
up)
  as_pg "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 -o "$(cat "$dir/options")" start >/dev/null \
    || { cat "$dir/server.log" >&2; exit 1; }
  ;;
stop)
  if [ -d "$dir/data" ]; then as_pg "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true; fi
  rm -rf "$dir"
  ;;
*) echo "usage: $0 start|restart|down|up|stop DIR" >&2; exit 2 ;;
esac
