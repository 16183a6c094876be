#!/usr/bin/env bash
# Makes the pictures of "A day with the register" in the README: drives the real program
# on a sample school under Xvfb with the mouse (xdotool), the way staff would, and saves
# a picture after each step into docs/. Usage: tools/day-pictures.sh [PROGRAM_BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh xvfb xdotool x11-apps imagemagick
build=${1:-build}
work=$(mktemp -d /tmp/day-pictures.XXXXXX)
trap 'kill "$app" "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT
"$build/daily-absence-sample" --data-dir "$work/school" --seed 7 >/dev/null
# The school's name and office, printed at the top of every page.
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$build/daily-absence" \
    --data-dir "$work/school" --set-school-name "متوسطة الرواد" \
    --office "مكتب التعليم بوسط الرياض" >/dev/null
# The last school day of the sample, typed into the date boxes below (day, month, year), so
# that the pictures show a school day whatever day they are made on (a Friday shows a
# weekend); and a notice of absence for that day, of a student of the first class (sorted
# as SQLite sorts, his row is the fourth of the sample's roll), so that the roll shows its mark.
read -r d m y < <(sqlite3 -separator ' ' "$work/school/maTIBR.mdb" "SELECT date1_d, date1_m,
    date1_y FROM st_gheyab ORDER BY date1_y DESC, date1_m DESC, date1_d DESC LIMIT 1")
first=$(sqlite3 "$work/school/maTIBR.mdb" "SELECT numberh FROM st_student WHERE alsaf = 1 AND
    alfasel = 1 ORDER BY name1, name2, name3, name4 LIMIT 1")
ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$build/daily-absence" \
    --data-dir "$work/school" --notice "$first" "$d/$m/$y-$d/$m/$y" --excused \
    --reason "موعد طبي" >/dev/null
# The windows at their drawn size, whatever sizes this account's program remembers.
export XDG_CONFIG_HOME="$work/config"
export DISPLAY=:77
Xvfb "$DISPLAY" -screen 0 1024x700x24 >/dev/null 2>&1 &
xvfb=$!
sleep 1
ASAN_OPTIONS=detect_leaks=0 "$build/daily-absence" --data-dir "$work/school" >/dev/null 2>&1 &
app=$!
window=$(xdotool search --sync --onlyvisible --name . | head -1)
xdotool windowmove "$window" 0 0
sleep 1
shot() { # the window $2 (the main window by default) as docs/NAME.png, cut from the screen
    local X Y WIDTH HEIGHT SCREEN
    eval "$(xdotool getwindowgeometry --shell "${2:-$window}")"
    xwd -silent -root | /usr/bin/convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage \
        "docs/$1.png"
}
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; sleep 0.6; }
shot day-1-start
typeIn() { xdotool mousemove --window "$window" "$1" "$2" click 1 key ctrl+a type "$3"; }
typeIn 368 106 "$d"
typeIn 337 106 "$m"
typeIn 296 106 "$y"
sleep 0.3
click 249 112          # the red check mark: the roll of the date
shot day-2-roll
xdotool mousemove --window "$window" 500 160   # the notice's mark (4th row) gives its reason
sleep 2
shot day-7-notice
click 655 120          # tick the first two present students
click 655 134
shot day-3-ticked
click 572 467          # "إضافة المحدد إلى الغياب"
# A date outside the sample's weeks is confirmed once: answer "نعم".
if question=$(xdotool search --onlyvisible --name 'سؤال' 2>/dev/null | head -1) && [ -n "$question" ]; then
    xdotool key Return
    sleep 0.8
fi
shot day-4-recorded
before=$(xdotool search --onlyvisible --name . | sort)
click 294 467          # "عرض غياب طالب": the report window
sleep 1
# The new window that is widest: the report window.
report=$(for id in $(comm -13 <(echo "$before") <(xdotool search --onlyvisible --name . | sort)); do
    echo "$(xdotool getwindowgeometry --shell "$id" | sed -n 's/^WIDTH=//p') $id"
done | sort -n | tail -1 | cut -d' ' -f2)
xdotool windowmove "$report" 0 0
sleep 0.5
xdotool mousemove --window "$report" 265 20 click 1   # "عرض": the first student's rows
sleep 0.6
shot day-5-report "$report"

# The printed day's list of the day with the most absences, and the report of the student
# with the most rows, first pages as PNG.
day=$(sqlite3 "$work/school/maTIBR.mdb" "SELECT date1_d || '/' || date1_m || '/' || date1_y
    FROM st_gheyab GROUP BY 1 ORDER BY count(*) DESC, 1 LIMIT 1")
student=$(sqlite3 "$work/school/maTIBR.mdb" \
    "SELECT numberh FROM st_gheyab GROUP BY numberh ORDER BY count(*) DESC, numberh LIMIT 1")
printed() { # docs/$1.png from the first page of the PDF the other arguments write
    local name=$1
    shift
    ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen "$build/daily-absence" \
        --data-dir "$work/school" "$@" --out "$work/$name.pdf"
    pdftoppm -png -r 70 -f 1 -l 1 -singlefile "$work/$name.pdf" "docs/$name"
}
printed day-list --absences "$day"
printed student-report --report "$student"
