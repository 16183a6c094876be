#!/usr/bin/env bash
# Fails on an include that runs up the layers. The libraries, lowest first: core, output,
# gui, cli; inside core and gui their folders have an order of their own. A file may
# include its own folder and any lower one, never a higher one or a sibling of the same
# rank (the two back ends of the stores know nothing of each other). Each library's code
# also lives in the library's own namespace (core, output, gui, cli), so that a name
# says which layer it comes from.
set -euo pipefail
cd "$(dirname "$0")/.."

rank() {
    case "$1" in
    core/stores) echo 0 ;;
    core/details) echo 1 ;;
    core/roll | core/report | core/schoolcalendar | core/absencerates | core/followup) echo 2 ;;
    core/safekeeping) echo 3 ;;
    core/sqlite | core/server) echo 4 ;;
    core/installation) echo 5 ;;
    core/access) echo 6 ;;
    core/newinstall | core/studentimport) echo 6 ;;
    core/session) echo 7 ;;
    core/*) echo "unknown folder $1" >&2; exit 2 ;;
    output*) echo 10 ;;
    gui/widgets) echo 20 ;;
    gui/report | gui/picture) echo 21 ;;
    gui/newschool | gui/followup) echo 22 ;;
    gui/mainwindow) echo 23 ;;
    gui/*) echo "unknown folder $1" >&2; exit 2 ;;
    cli*) echo 30 ;;
    *) echo "unknown folder $1" >&2; exit 2 ;;
    esac
}

# The folder that ranks a path: core/x and gui/x, or the library folder itself.
folder() {
    case "$1" in
    core/* | gui/*) echo "$1" | cut -d/ -f1-2 ;;
    *) echo "$1" | cut -d/ -f1 ;;
    esac
}

bad=0
while IFS= read -r file; do
    own=$(folder "$file")
    ownRank=$(rank "$own")
    while IFS= read -r included; do
        [ -n "$included" ] || continue
        case "$included" in core/* | output/* | gui/* | cli/*) ;; *) continue ;; esac
        target=$(folder "$included")
        [ "$target" = "$own" ] && continue
        targetRank=$(rank "$target")
        if [ "$targetRank" -ge "$ownRank" ]; then
            echo "$file includes $included: $target is not below $own" >&2
            bad=1
        fi
    done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files 'core/*.cpp' 'core/*.h' 'output/*.cpp' 'output/*.h' 'gui/*.cpp' 'gui/*.h' \
    'cli/*.cpp' 'cli/*.h')
while IFS= read -r file; do
    library=${file%%/*}
    if ! grep -qE "^namespace $library(::[a-z_]+)? \{" "$file"; then
        echo "$file does not open the namespace $library of its library" >&2
        bad=1
    fi
done < <(git ls-files 'core/*.cpp' 'core/*.h' 'output/*.cpp' 'output/*.h' 'gui/*.cpp' 'gui/*.h' \
    'cli/*.cpp' 'cli/*.h')
[ "$bad" -eq 0 ] && echo "layers: no include runs up, every library in its own namespace"
exit "$bad"
