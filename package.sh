#!/usr/bin/env bash
# Builds the Debian package build-pkg/daily-absence_<version>_<arch>.deb with CPack and
# checks it: lintian, desktop-file-validate and appstreamcli on what it installs, the list
# of its files and its dependencies, and an install trial in a fresh Debian 12 root made
# with debootstrap (kept in build-pkg/trial/base; remove that folder to make it anew),
# where the installed program runs. Exits non-zero when any check fails.
set -euo pipefail
cd "$(dirname "$0")"
bash tools/install-deps.sh dpkg-dev lintian desktop-file-utils appstream debootstrap
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

build=build-pkg
# The hardening flags Debian builds its own packages with, all of them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# One build with both cores, of what the package holds and nothing else; CPack then
# installs that build as it is instead of building the whole tree again.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DWITH_TESTS=OFF -DMODULES_FROM_BUILD_FOLDER=OFF -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j2 --target daily-absence make-sample icons compressed-docs
rm -f "$build"/daily-absence_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/daily-absence_*.deb)
echo "== built $deb"

failed=0
fail() { echo "FAILED: $*"; failed=1; }

echo "== dpkg-deb -I"
dpkg-deb -I "$deb"
echo "== dpkg-deb -c"
dpkg-deb -c "$deb" | tee "$build/deb-contents.txt"
version=$(dpkg-deb -f "$deb" Version)
expected=(
    ./usr/bin/daily-absence
    ./usr/bin/daily-absence-sample
    ./usr/lib/daily-absence/modules/daily-absence-sheets.so
    ./usr/share/applications/daily-absence.desktop
    ./usr/share/icons/hicolor/scalable/apps/daily-absence.svg
    ./usr/share/metainfo/org.dailyabsence.register.metainfo.xml
    ./usr/share/man/man1/daily-absence.1.gz
    ./usr/share/man/man1/daily-absence-sample.1.gz
    ./usr/share/doc/daily-absence/README.md
    ./usr/share/doc/daily-absence/copyright
    ./usr/share/doc/daily-absence/changelog.gz
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("./usr/share/icons/hicolor/${size}x${size}/apps/daily-absence.png")
done
for path in "${expected[@]}"; do
    awk '{print $NF}' "$build/deb-contents.txt" | grep -qxF "$path" \
        || fail "the package lacks $path"
done
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6sql6 libicu72 libsqlite3-0 libqt6sql6-sqlite libpq5 \
    fonts-noto-core qt6-translations-l10n libqt6charts6 libxlsxwriter4; do
    [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "Depends lacks $dep: $depends"
done

echo "== lintian"
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

root="$build/pkg-root"
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
echo "== desktop-file-validate"
# Errors and warnings fail; the one hint it gives is that Office and Education are both
# main categories, so some menus list the program under each: both are wanted.
out=$(desktop-file-validate "$root/usr/share/applications/daily-absence.desktop" 2>&1) \
    || fail "desktop-file-validate"
[ -z "$out" ] || echo "$out"
! grep -qE "(error|warning): " <<<"$out" || fail "desktop-file-validate reports problems"
grep -v "contains more than one main category" <<<"$out" | grep -q . \
    && fail "desktop-file-validate: more than the hint on the categories"
echo "desktop-file-validate: no errors or warnings"
echo "== appstreamcli validate"
appstreamcli validate --no-net --pedantic \
    "$root/usr/share/metainfo/org.dailyabsence.register.metainfo.xml" \
    || fail "appstreamcli validate"

echo "== install trial"
trial="$build/trial"
if [ ! -x "$trial/base/usr/bin/apt-get" ]; then
    $sudo rm -rf "$trial/base"
    mkdir -p "$trial"
    echo "debootstrap: a minimal Debian 12 in $trial/base (about a minute)"
    $sudo debootstrap --variant=minbase bookworm "$trial/base" http://deb.debian.org/debian \
        >"$trial/debootstrap.log" 2>&1 || $sudo rm -rf "$trial/base"
fi
if [ -x "$trial/base/usr/bin/apt-get" ]; then
    # A copy of the untouched base each time, so every trial starts from a fresh system.
    fresh="$trial/root"
    $sudo rm -rf "$fresh"
    $sudo cp -a "$trial/base" "$fresh"
    $sudo cp /etc/resolv.conf "$fresh/etc/resolv.conf"
    $sudo tee "$fresh/etc/apt/sources.list" >/dev/null <<'SOURCES'
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
SOURCES
    $sudo cp "$deb" "$fresh/tmp/"
    in_root() {
        $sudo chroot "$fresh" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"
    }
    in_root apt-get update -qq || fail "apt-get update in the fresh root"
    echo "apt-get install --no-install-recommends ./$(basename "$deb")"
    in_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o Dpkg::Use-Pty=0 \
        --no-install-recommends \
        "/tmp/$(basename "$deb")" >"$trial/install.log" 2>&1 \
        || { tail -20 "$trial/install.log"; fail "apt-get install in the fresh root"; }
    # Loaded at run time, so only the package's own Depends bring them in.
    multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
    for file in "/usr/lib/$multiarch/qt6/plugins/sqldrivers/libqsqlite.so" \
        /usr/share/qt6/translations/qtbase_ar.qm \
        /usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf; do
        [ -e "$fresh$file" ] || fail "the fresh root lacks $file"
    done
    echo "-- daily-absence --version"
    in_root daily-absence --version || fail "--version in the fresh root"
    echo "-- LANG=ar_SA.UTF-8 daily-absence --version"
    in_root LANG=ar_SA.UTF-8 daily-absence --version || fail "Arabic --version in the fresh root"
    out=$(in_root daily-absence --version) && [[ "$out" == *"$version"* ]] \
        || fail "--version does not say $version"
    echo "-- daily-absence-sample, then daily-absence on it (offscreen, until the window is shown)"
    in_root daily-absence-sample --data-dir /tmp/school || fail "daily-absence-sample"
    in_root QT_QPA_PLATFORM=offscreen timeout 120 daily-absence --data-dir /tmp/school \
        --screenshot /tmp/shot.png || fail "daily-absence on the sample installation"
    echo "-- a student list read through the spreadsheet module (a dry run)"
    # A list without the headers: read by the module, then refused for its headers.
    printf 'a,b\n1,2\n' | $sudo tee "$fresh/tmp/list.csv" >/dev/null
    out=$(in_root daily-absence --data-dir /tmp/school --import-students /tmp/list.csv \
        --dry-run 2>&1 || true)
    [[ "$out" == *"سطر عناوين"* ]] || fail "the student list was not read: $out"
    echo "-- /etc/daily-absence.conf names the data folder for every account"
    printf '# the register of this computer\ndata-dir=/tmp/school\n' \
        | $sudo tee "$fresh/etc/daily-absence.conf" >/dev/null
    out=$(in_root daily-absence --history 1 2>&1) && [[ "$out" == *maTIBR.mdb* ]] \
        || fail "/etc/daily-absence.conf not honoured: $out"
    $sudo rm -f "$fresh/etc/daily-absence.conf"
    cp "$fresh/tmp/shot.png" "$build/trial-shot.png" && echo "picture: $build/trial-shot.png" \
        || fail "no picture of the main window"
    echo "-- apt-get purge daily-absence"
    in_root env DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq -o Dpkg::Use-Pty=0 \
        daily-absence >/dev/null \
        || fail "apt-get purge"
    [ ! -e "$fresh/usr/bin/daily-absence" ] || fail "daily-absence left after purge"
    $sudo rm -rf "$fresh"
else
    # No fresh root could be made: unpack the package and run its program on this machine.
    echo "debootstrap failed (see $trial/debootstrap.log); trial with dpkg-deb -x instead"
    "$root/usr/bin/daily-absence" --version || fail "--version of the unpacked program"
fi

if [ "$failed" -ne 0 ]; then
    echo "package checks FAILED"
    exit 1
fi
echo "package checks passed: $deb"
