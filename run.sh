#!/usr/bin/env bash
# Builds the register and starts it. Without --data-dir it uses ./demo-data, where a
# sample school is written on first use. Other arguments go to the program. It builds
# only the program and the sample writer; ./test.sh builds the tests.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what runs: the program and the sample writer, never the tests.
cmake --build build -j2 --target daily-absence make-sample
args=("$@")
if [[ " $* " != *" --data-dir "* ]]; then
    [ -f demo-data/REP3.mdb ] || ./build/daily-absence-sample --data-dir demo-data
    args+=(--data-dir demo-data)
fi
exec ./build/daily-absence "${args[@]}"
