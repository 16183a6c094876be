#!/usr/bin/env bash
# Tests tools/check-layers.sh on a copy of the tracked sources (as they are in the working
# tree), so the tree itself is never touched. First the copy as it is must pass. Then each
# case of the table below plants its text in one file of a fresh copy and compares the
# checker's report with the report on the unplanted copy: a fault must make the checker
# fail with a new line that names the file and says what is wrong; an allowed text must
# add no line (and, on a copy that passes, keep it passing). So the planted cases do not
# depend on the faults the tree may have today. Run from anywhere:
#     bash tests/check-layers-test.sh
# Exits 1 if a case fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

# Each case: how the file is planted (edit: the text goes at the end of a file that is
# there; new: a new file of that text), the file, what is expected (pass, or a piece of
# the line the checker must add), and the text (printf %b: \n a new line, \t a tab).
CASES='
edit|core/roll/roll.cpp|includes gui/mainwindow/frmmain.h: gui/mainwindow is not below core/roll|#include <gui/mainwindow/frmmain.h>
edit|gui/report/form1.cpp|includes cli/commandline.h: cli is not below gui/report|#  include "cli/commandline.h"
edit|core/roll/roll.cpp|includes output/letters.h: output is not below core/roll|\t#\tinclude\t"output/letters.h"
edit|core/sqlite/sqliteschoolstore.cpp|includes core/server/serverstore.h: core/server is not below core/sqlite|#include "core/server/serverstore.h"
edit|core/roll/roll.cpp|includes ../stores/store.h: a path with .. hides its folder|#include "../stores/store.h"
edit|tools/bench/bench_server.cpp|includes gui/x.h, but files of tools/bench/bench_server.cpp may include only core|# include <gui/x.h>
edit|tools/bench/bench_register.cpp|includes cli/x.h, but files of tools/bench/* may include only core, output, gui|# include <cli/x.h>
edit|tests/fixture.h|includes gui/widgets/controls.h, but files of tests/fixture.* may include only core|#include "gui/widgets/controls.h"
new|core/planted/planted.h|its folder core/planted has no rank|namespace core {\nint planted();\n}
new|gui/widgets/planted.h|includes core/planted/planted.h: the folder core/planted has no rank|#include "core/planted/planted.h"\nnamespace gui {\nint planted();\n}
edit|core/stores/numbers.cpp|opens namespace core::bogus;|namespace core::bogus {\nint planted();\n}
edit|core/stores/numbers.cpp|opens namespace core::bogus;|namespace core { namespace bogus {\nint planted();\n} }
edit|core/stores/numbers.cpp|opens namespace core::numbers;|namespace core::numbers {\nint planted();\n}
edit|gui/widgets/controls.cpp|opens namespace gui::errorbox;|namespace gui { namespace errorbox {\nvoid planted();\n} }
edit|cli/commandline.cpp|opens namespace cli::{anonymous}::planted;|namespace cli {\nnamespace {\nnamespace planted {\nint f() { return 0; }\n}\n}\n}
edit|output/letters.cpp|opens namespace gui;|namespace gui {\nint planted();\n}
edit|gui/widgets/controls.cpp|opens namespace core::schooldb;|namespace core::schooldb {\nstruct Student;\nint planted();\n}
edit|gui/widgets/controls.cpp|opens namespace core;|namespace core {\nusing Planted = int;\n}
edit|gui/widgets/controls.cpp|opens namespace core;|namespace core {\nPLANTED_MACRO(x)\nnamespace details { class Planted; }\n}
new|output/planted.h|does not open the namespace output of its library|int planted();
new|gui/widgets/planted.h|does not open the namespace gui of its library|namespace core { class Store; }\nint planted();
edit|gui/widgets/controls.cpp|pass|namespace core::schooldb { struct Student; }\nnamespace core { class Store; namespace details { enum class Planted : int; } }\nnamespace core::roll { template <typename T> class Planted; union U; }
edit|core/roll/roll.cpp|pass|namespace core::schooldb {\nstruct Student;\n}
edit|core/roll/roll.cpp|pass|namespace core { namespace roll {\nnamespace {\nint planted() { return 0; }\n}\n} }
edit|core/roll/roll.cpp|pass|/*\n#include <gui/x.h>\nnamespace core::bogus { int planted(); }\n*/ // namespace core::bogus { int planted(); }
edit|core/roll/roll.cpp|pass|const char *planted = "} namespace core::bogus { \\" {";\nconst char plantedBrace = \x27{\x27;
edit|core/roll/roll.cpp|pass|const char *plantedRaw = R"x(namespace core::bogus {\n)" }\n)x";
edit|core/roll/roll.cpp|pass|#define PLANTED \\\n    namespace core::bogus { int planted(); }
'

copy=$(mktemp -d "${TMPDIR:-/tmp}/check-layers-test.XXXXXX")
trap 'rm -rf "$copy"' EXIT
git -C "$root" ls-files -z -- tools/check-layers.sh \
    'core/*.cpp' 'core/*.h' 'output/*.cpp' 'output/*.h' 'gui/*.cpp' 'gui/*.h' \
    'cli/*.cpp' 'cli/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' |
    while IFS= read -r -d '' file; do
        [ -f "$root/$file" ] && printf '%s\0' "$file"
    done |
    tar -C "$root" --null -T - -cf - | tar -C "$copy" -xf -
in_copy() { git -C "$copy" -c user.name=test -c user.email=test@localhost -c commit.gpgsign=false "$@"; }
in_copy init -q
in_copy add -A
in_copy commit -qm copy

# Runs the checker from another folder; its report, without line numbers (a planted line
# may move the lines below it), goes to $1; returns its exit status.
check() {
    local status=0
    (cd / && bash "$copy/tools/check-layers.sh") 2>"$copy/.report" >/dev/null || status=$?
    sed -E 's/^([^:]+):[0-9]+:/\1:/' "$copy/.report" | sort -u >"$1"
    rm -f "$copy/.report"
    return "$status"
}

failed=0
fail() {
    echo "FAIL - $1"
    failed=1
}

before=$(mktemp "${TMPDIR:-/tmp}/check-layers-before.XXXXXX")
after=$(mktemp "${TMPDIR:-/tmp}/check-layers-after.XXXXXX")
trap 'rm -rf "$copy" "$before" "$after"' EXIT
baseline=0
check "$before" || baseline=$?
if [ "$baseline" -eq 0 ]; then
    echo "ok - the tree as it is passes"
else
    fail "the tree as it is passes: the checker exits $baseline and reports:"
    sed 's/^/    /' "$before"
fi

while IFS='|' read -r how file expected text; do
    [ -n "$how" ] || continue
    name="$file: $(printf '%s' "$text" | head -c 60)"
    in_copy reset -q --hard
    in_copy clean -qfd
    if [ "$how" = edit ] && [ ! -f "$copy/$file" ]; then
        fail "$name: $file is not in the tree; the case needs another file"
        continue
    fi
    mkdir -p "$(dirname "$copy/$file")"
    printf '\n%b\n' "$text" >>"$copy/$file"
    in_copy add -- "$file"
    status=0
    check "$after" || status=$?
    added=$(comm -13 "$before" "$after")
    if [ "$expected" = pass ]; then
        if [ -n "$added" ] || { [ "$baseline" -eq 0 ] && [ "$status" -ne 0 ]; }; then
            fail "$name: allowed, but the checker exits $status and adds:"
            printf '%s\n' "$added" | sed 's/^/    /'
        else
            echo "ok - allowed: $name"
        fi
    elif [ "$status" -eq 0 ]; then
        fail "$name: the checker passes it"
    elif ! printf '%s\n' "$added" | awk -v file="$file: " -v expected="$expected" \
        'index($0, file) == 1 && index($0, expected) { found = 1 } END { exit !found }'; then
        fail "$name: no new line names $file with \"$expected\"; new lines:"
        printf '%s\n' "$added" | sed 's/^/    /'
    else
        echo "ok - fails: $name"
    fi
done <<<"$CASES"
exit "$failed"
