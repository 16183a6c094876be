#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
# No include runs up the layers (core, output, gui, cli).
bash tools/check-layers.sh
# The layer check sees the faults planted in a copy of the tree.
bash tests/check-layers-test.sh
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DWITH_ASAN=ON >/dev/null
cmake --build build-asan -j2

# The server tests' own PostgreSQL, stopped and removed at the end, also when a test fails.
pgdir=$(mktemp -d /tmp/daily-absence-pg.XXXXXX)
stop_server() {
    bash tools/test-server.sh stop "$pgdir" >/dev/null 2>&1 || true
    rm -rf "$pgdir"
}
trap stop_server EXIT
bash tools/test-server.sh start "$pgdir"
export DAILY_ABSENCE_TEST_SERVER="host=$pgdir user=postgres dbname=postgres"
cat >"$pgdir/control" <<CONTROL
#!/usr/bin/env bash
# stop or start the test server (the tests of a dropped connection)
exec bash "$PWD/tools/test-server.sh" "\$([ "\$1" = start ] && echo restart || echo stop)" "$pgdir"
CONTROL
chmod +x "$pgdir/control"
export DAILY_ABSENCE_TEST_SERVER_CTL="$pgdir/control"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
cd build-asan
# The tests that stop the server run alone, after the others.
status=0
ctest --output-on-failure -j2 -LE server-outage || status=$?
ctest --output-on-failure -L server-outage || status=$?
exit $status
