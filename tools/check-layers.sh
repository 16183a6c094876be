#!/usr/bin/env bash
# Fails when the code leaves its layer. The libraries, lowest first: core, output, gui,
# cli; inside core and gui their folders have an order of their own (the table RANKS).
#
# Includes. Every form counts: #include "x" and <x>, with spaces or tabs before or after
# the #. A file of the libraries may include its own folder and any lower one, never a
# higher one or a sibling of the same rank (the two back ends of the stores know nothing
# of each other). tests/ and tools/ are outside the layers; the table OUTSIDE says which
# libraries each of their files may include. No include climbs with "..": a header of
# another folder is named from the top (core/..., gui/...), so that this check sees it.
#
# Namespaces. Each library's code lives in the library's own namespace, so that a name
# says which layer it comes from. A file of core/X or gui/X may open only its library's
# namespace (core, gui), its folder's (core::X, gui::X, written either way: core::X { or
# core { X {) and anonymous namespaces; a file of output/ or cli/, which have no folders
# of their own, only output or cli and anonymous namespaces. Every namespace opened
# counts, nested ones too. A block of forward declarations alone (class X; struct X;
# union X; template <...> class X; enum [class] X : int;) may name any namespace: it
# defines nothing there. A using or an alias inside one is not a forward declaration.
# And a file opens its library's namespace with some code in it.
#
# Run from anywhere; it checks the git-tracked files of the tree it lives in. Exits 1 and
# names each file and line at fault.
set -euo pipefail
cd "$(dirname "$0")/.."

# The folders of the libraries and their ranks: a folder may include only folders of a
# lower rank (and itself). A new folder is one line; a folder that is missing here fails.
RANKS='
core/stores         0
core/background     0
core/details        1
core/roll           2
core/report         2
core/schoolcalendar 2
core/absencerates   2
core/followup       2
core/safekeeping    3
core/sqlite         4
core/server         4
core/installation   5
core/writing        6
core/access         7
core/newinstall     7
core/studentimport  7
core/session        8
output              10
gui/widgets         20
gui/report          21
gui/picture         21
gui/newschool       22
gui/followup        22
gui/mainwindow      23
cli                 30
'

# What the files outside the libraries may include: the first pattern that matches a
# file's path gives the libraries it may include (any folder of them). The rules follow
# what each program links (tests/CMakeLists.txt, tools/bench/CMakeLists.txt,
# CMakeLists.txt): the helper programs of the tests, bench-server and samplewriter link
# absence-core alone, and the test fixture is linked by the tests of the core alone too;
# make-icons is built from gui/widgets/checkmark.cpp and Qt; the window benches link
# absence-gui but never the command line. A file that no pattern matches may include no
# library.
OUTSIDE='
tests/*_helper.cpp            core
tests/fixture.*               core
tests/*                       core output gui cli
tools/samplewriter.*          core
tools/make_sample.cpp         core
tools/make_icons.cpp          gui
tools/bench/bench_server.cpp  core
tools/bench/*                 core output gui
tools/*                       core output gui
'

meta=""
while read -r folder rank; do
    [ -n "$folder" ] && meta+="rank	$folder	$rank"$'\n'
done <<<"$RANKS"
patterns=()
allowed=()
while read -r pattern libraries; do
    [ -n "$pattern" ] || continue
    patterns+=("$pattern")
    allowed+=("$libraries")
done <<<"$OUTSIDE"

files=()
while IFS= read -r file; do
    [ -f "$file" ] || continue # deleted in the working tree, not yet in the index
    files+=("$file")
    case "$file" in
    tests/* | tools/*)
        rule="-" libraries="-"
        for i in "${!patterns[@]}"; do
            # shellcheck disable=SC2053 # the pattern is a glob
            if [[ $file == ${patterns[i]} ]]; then
                rule=${patterns[i]} libraries=${allowed[i]// /,}
                break
            fi
        done
        meta+="outside	$file	$rule	$libraries"$'\n'
        ;;
    *) meta+="library	$file"$'\n' ;;
    esac
done < <(git ls-files -- \
    'core/*.cpp' 'core/*.h' 'output/*.cpp' 'output/*.h' 'gui/*.cpp' 'gui/*.h' \
    'cli/*.cpp' 'cli/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h')

# One awk for every file. It follows comments, string and character literals (raw ones
# too) so that neither an include nor a brace inside them counts, skips the other
# directives, and keeps a stack of the braces: a namespace, an extern "C" block (which
# is transparent) or any other block, whose inside it skips.
read -r -d '' program <<'AWK' || true
function folderOf(path,    rest) {
    rest = substr(path, index(path, "/") + 1)
    if (path ~ /^(output|cli)\//) return substr(path, 1, index(path, "/") - 1)
    if (index(rest, "/")) return substr(path, 1, index(path, "/")) substr(rest, 1, index(rest, "/") - 1)
    return path
}
function fault(line, message) {
    print current (line ? ":" line : "") ": " message
    faults++
}
function trim(s) {
    gsub(/[ \t]+/, " ", s)
    sub(/^ /, "", s)
    sub(/ $/, "", s)
    return s
}

# The line without comments and with every literal emptied; keeps inComment and rawEnd
# from one line to the next.
function clean(s,    out, at, token, rest, prefix) {
    out = ""
    while (s != "") {
        if (rawEnd != "") {
            at = index(s, rawEnd)
            if (!at) return out
            s = substr(s, at + length(rawEnd))
            rawEnd = ""
            out = out "\"\""
            continue
        }
        if (inComment) {
            at = index(s, "*/")
            if (!at) return out
            s = substr(s, at + 2)
            inComment = 0
            out = out " "
            continue
        }
        if (!match(s, /\/\/|\/\*|["']/)) return out s
        at = RSTART
        token = substr(s, at, RLENGTH)
        prefix = substr(s, 1, at - 1)
        rest = substr(s, at)
        if (token == "//") return out prefix
        if (token == "/*") {
            inComment = 1
            out = out prefix " "
            s = substr(rest, 3)
            continue
        }
        if (token == "\"" && prefix ~ /(^|[^A-Za-z0-9_])(u8|u|U|L)?R$/ && index(rest, "(")) {
            rawEnd = ")" substr(rest, 2, index(rest, "(") - 2) "\""
            out = out prefix
            s = substr(rest, index(rest, "(") + 1)
            continue
        }
        if (token == "\"" && match(rest, /^"([^"\\]|\\.)*"/)) {
            out = out prefix "\"\""
            s = substr(rest, RLENGTH + 1)
            continue
        }
        if (token == "'" && match(rest, /^'([^'\\]|\\.)*'/)) {
            out = out prefix "''"
            s = substr(rest, RLENGTH + 1)
            continue
        }
        if (token == "\"") return out prefix # a string that goes on past the line
        out = out prefix token # a digit separator
        s = substr(rest, 2)
    }
    return out
}

function include(path, line,    target, library) {
    if (path ~ /(^|\/)\.\.(\/|$)/) {
        fault(line, "includes " path ": a path with .. hides its folder from this check; name the header from the top")
        return
    }
    if (path !~ /^(core|output|gui|cli)\//) return
    target = folderOf(path)
    library = substr(path, 1, index(path, "/") - 1)
    if (kind == "outside") {
        if (!((library) in mayInclude))
            fault(line, "includes " path ", but " (rule == "-" ? "no rule covers this file" : "files of " rule " may include only " libraries))
        return
    }
    if (target == own) return
    if (!(target in rankOf)) {
        fault(line, "includes " path ": the folder " target " has no rank in tools/check-layers.sh")
        return
    }
    if (ownRank != "" && rankOf[target] + 0 >= ownRank + 0)
        fault(line, "includes " path ": " target " is not below " own)
}

function markContent(    k) {
    for (k = 1; k <= depth; k++)
        if (kindAt[k] == "n") content[k] = 1
}
function tracking() {
    return depth == 0 || kindAt[depth] != "o"
}
# A statement ended by ; where declarations may stand.
function statement(s) {
    s = trim(s)
    if (s == "") return
    if (s ~ /^(template ?<[^<>{}]*> ?)?(class|struct|union) [A-Za-z_][A-Za-z0-9_]*$/) return
    if (s ~ /^enum( class| struct)? [A-Za-z_][A-Za-z0-9_]* ?: ?[A-Za-z_][A-Za-z0-9_: ]*$/) return
    markContent()
}
function enclosingNamespace(    k) {
    for (k = depth; k >= 1; k--)
        if (kindAt[k] == "n") return nsName[k]
    return ""
}
function openBrace(line,    s, name, parent) {
    if (!tracking()) {
        kindAt[++depth] = "o"
        return
    }
    s = trim(stmt)
    stmt = ""
    if (s ~ /(^|[^A-Za-z0-9_:])(inline )?namespace( [A-Za-z_][A-Za-z0-9_: ]*)?$/) {
        name = s
        sub(/(inline )?namespace( [A-Za-z_][A-Za-z0-9_: ]*)?$/, "", name)
        if (trim(name) != "") markContent() # what stands before it, a macro with no ;
        name = substr(s, length(name) + 1)
        sub(/^(inline )?namespace/, "", name)
        gsub(/ /, "", name)
        parent = enclosingNamespace()
        if (name == "") name = "{anonymous}"
        kindAt[++depth] = "n"
        nsName[depth] = (parent == "" ? "" : parent "::") name
        nsLine[depth] = line
        content[depth] = 0
        return
    }
    if (s ~ /^extern ""$/) {
        kindAt[++depth] = "l"
        return
    }
    markContent()
    kindAt[++depth] = "o"
}
function closeNamespace(k,    name) {
    name = nsName[k]
    if (!content[k]) return
    if (name == library || index(name, library "::") == 1) opensLibrary = 1
    if (kind != "library") return
    if (name in mayOpen || name ~ /(^|::)\{anonymous\}$/) return
    fault(nsLine[k], "opens namespace " name "; a file of " own " may open only " namespaces " and anonymous namespaces")
}
function closeBrace(line) {
    if (depth == 0) {
        if (!unbalanced) fault(line, "a } with no { open: the braces do not balance, so its namespaces cannot be followed")
        unbalanced = 1
        return
    }
    if (kindAt[depth] == "n") closeNamespace(depth)
    depth--
    stmt = ""
}
function code(t, line,    c) {
    while (match(t, /[{};]/)) {
        c = substr(t, RSTART, 1)
        if (tracking()) stmt = stmt " " substr(t, 1, RSTART - 1)
        t = substr(t, RSTART + 1)
        if (c == ";") {
            if (tracking()) statement(stmt)
            stmt = ""
        } else if (c == "{") openBrace(line)
        else closeBrace(line)
    }
    if (tracking()) stmt = stmt " " t
}

function endFile() {
    if (depth > 0 && !unbalanced) fault(0, "a { is never closed: the braces do not balance, so its namespaces cannot be followed")
    while (depth > 0) {
        if (kindAt[depth] == "n") closeNamespace(depth)
        depth--
    }
    if (kind == "library" && !opensLibrary)
        fault(0, "does not open the namespace " library " of its library")
}
function startFile(    path, n, i, names) {
    path = current = FILENAME
    seen[path] = 1
    depth = 0; stmt = ""; inComment = 0; rawEnd = ""; directive = 0
    unbalanced = 0; opensLibrary = 0
    split("", mayInclude); split("", mayOpen)
    kind = kindOf[path]
    library = substr(path, 1, index(path, "/") - 1)
    if (kind == "outside") {
        rule = ruleOf[path]
        libraries = librariesOf[path]
        n = split(libraries, names, ",")
        for (i = 1; i <= n; i++) mayInclude[names[i]] = 1
        gsub(/,/, ", ", libraries)
        return
    }
    own = folderOf(path)
    ownRank = (own in rankOf) ? rankOf[own] : ""
    if (ownRank == "") fault(0, "its folder " own " has no rank in tools/check-layers.sh")
    mayOpen[library] = 1
    namespaces = library
    if (own != library) {
        mayOpen[library "::" substr(own, length(library) + 2)] = 1
        namespaces = library ", " library "::" substr(own, length(library) + 2)
    }
}

BEGIN { FS = "\t" }
NR == FNR {
    if ($1 == "rank") rankOf[$2] = $3
    else if ($1 == "library") kindOf[$2] = "library"
    else { kindOf[$2] = "outside"; ruleOf[$2] = $3; librariesOf[$2] = $4 }
    next
}
FNR == 1 { if (started) endFile(); started = 1; startFile() }
{
    line = $0
    sub(/\r$/, "", line)
    if (directive || (!inComment && rawEnd == "" && line ~ /^[ \t]*#/)) {
        if (!directive && match(line, /^[ \t]*#[ \t]*include[ \t]*[<"][^>"]*[>"]/)) {
            path = substr(line, RSTART, RLENGTH)
            sub(/^[^<"]*[<"]/, "", path)
            include(substr(path, 1, length(path) - 1), FNR)
        }
        directive = (line ~ /\\$/)
        clean(line) # for a comment that starts on the directive's line
        next
    }
    code(clean(line), FNR)
}
END {
    if (started) endFile()
    for (path in kindOf) # an empty file has no line to start it
        if (kindOf[path] == "library" && !(path in seen)) {
            current = path
            fault(0, "does not open the namespace " substr(path, 1, index(path, "/") - 1) " of its library")
        }
    exit (faults > 0)
}
AWK

status=0
awk "$program" - "${files[@]}" <<<"$meta" >&2 || status=$?
if [ "$status" -eq 0 ]; then
    echo "layers: no include runs up or out, every library in its own namespaces"
fi
exit "$status"
