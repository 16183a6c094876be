#!/usr/bin/env bash
# The long run of the kill -9 test: a desk killed at random moments while recording and
# withdrawing, ROUNDS times on one school file (500 by default; the test command runs
# 12), on a school file and on a school of a throw-away PostgreSQL server (started here
# as ./test.sh does). Each kill is followed by the checks of the test: integrity_check, whole clicks,
# serials 1..n and a log that matches the rows. Exits non-zero at the first fault and
# prints KILL_SEED, so that a failing run can be repeated with KILL_SEED=... .
#
#   tools/soak-kill.sh [ROUNDS]
set -euo pipefail
cd "$(dirname "$0")/.."
rounds="${1:-500}"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j2 --target tst_safekeeping churn_helper
pgdir=$(mktemp -d /tmp/daily-absence-soak.XXXXXX)
stop_server() {
    bash tools/test-server.sh stop "$pgdir" >/dev/null 2>&1 || true
    rm -rf "$pgdir"
}
trap stop_server EXIT
bash tools/test-server.sh start "$pgdir"
export DAILY_ABSENCE_TEST_SERVER="host=$pgdir user=postgres dbname=postgres"
# QtTest ends a test function after five minutes; a long run takes longer.
QTEST_FUNCTION_TIMEOUT=86400000 KILL_ROUNDS="$rounds" QT_QPA_PLATFORM=offscreen \
    build/tests/tst_safekeeping killedDesksLeaveWholeClicks
