#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A throw-away PostgreSQL server for the storage tests: initdb into DIR as an
# unprivileged user (PostgreSQL refuses to run as root), listening on a Unix
# socket in DIR only; "stop" ends it and removes DIR. "down" and "up" stop
# and start the same server again, its data kept (the outage tests).
#
# Usage: postgres-server.sh start|stop|down|up DIR
set -euo pipefail
action=${1:?usage: postgres-server.sh start|stop|down|up DIR}
dir=${2:?usage: postgres-server.sh start|stop|down|up DIR}
bin=/usr/lib/postgresql/15/bin
# DIR is absolute; the server user may not be able to enter the caller's directory.
cd /

as=()
if [[ $(id -u) == 0 ]]; then
  as=(runuser -u nobody --)
fi

serve() {
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c max_connections=200" \
    start >/dev/null || { cat "$dir/server.log" >&2; exit 1; }
}

case $action in
start)
  if [[ -f $dir/data/postmaster.pid ]]; then
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  [[ $(id -u) == 0 ]] && chown nobody:nogroup "$dir"
  "${as[@]}" "$bin/initdb" -D "$dir/data" -U skarrow --auth=trust --no-sync -E UTF8 \
    >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  serve
  echo "PostgreSQL listening in $dir"
  ;;
down)
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
  ;;
up)
  serve
  ;;
stop)
  if [[ -f $dir/data/postmaster.pid ]]; then
    "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast stop >/dev/null
  fi
  rm -rf "$dir"
  ;;
*)
  echo "usage: postgres-server.sh start|stop|down|up DIR" >&2
  exit 2
  ;;
esac
