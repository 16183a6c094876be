#!/usr/bin/env bash
# A throw-away PostgreSQL 15 for the tests: `tools/test-server.sh start DIR` makes a
# cluster with initdb in DIR and starts it listening only on a Unix socket in DIR (no
# TCP port), with trust authentication on that private socket; `stop DIR` and
# `restart DIR` stop and start it again. Under root the server runs as the `postgres`
# user, as PostgreSQL refuses root. Prints nothing on success.
set -euo pipefail
action=$1
dir=$2
bin=/usr/lib/postgresql/15/bin
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        runuser -u postgres -- "$@"
    else
        "$@"
    fi
}
start() {
    as_owner "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
        -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off" start
}
case "$action" in
start)
    [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 --locale=C.UTF-8 \
        >"$dir/initdb.log"
    start
    ;;
restart) start ;;
stop) as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w -s stop ;;
*) echo "usage: $0 start|stop|restart DIR" >&2; exit 2 ;;
esac
