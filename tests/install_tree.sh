#!/usr/bin/env bash
# The installed tree: installs a build into a scratch DESTDIR, or unpacks a
# Debian package there, and checks what a desktop, a software centre and a
# user read from it: the menu entry, the AppStream metainfo (its screenshots
# are the repository's own images), the icons at every size, the manual page
# (which must name every option that --help names) and the documents, and
# that the installed program, the one the menu entry runs, flies.
# Usage: install_tree.sh BUILD_DIR | PACKAGE.deb
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "ok: $*"; }
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

for tool in desktop-file-validate appstreamcli man file; do
    if ! command -v "$tool" > /dev/null; then
        echo "install_tree: $tool is missing; scripts/setup.sh test installs it" >&2
        exit 1
    fi
done

if [[ $1 == *.deb ]]; then
    dpkg-deb -x "$1" "$work/root"
    prefix=/usr
else
    DESTDIR="$work/root" cmake --install "$1" > /dev/null
    prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$1/CMakeCache.txt")
fi
root="$work/root$prefix"
share="$root/share"

# The menu entry and the metainfo name the same id, and the icon by it.
desktop=("$share"/applications/*.desktop)
[[ ${#desktop[@]} -eq 1 && -f ${desktop[0]} ]] || fail "not one desktop entry: ${desktop[*]}"
id=$(basename "${desktop[0]}" .desktop)
desktop-file-validate "${desktop[0]}" && pass "desktop-file-validate $id.desktop" ||
    fail "desktop-file-validate $id.desktop"
grep -qx "Icon=$id" "${desktop[0]}" || fail "the desktop entry's icon is not $id"
# The program is installed once, in bin/ or (as Debian keeps games) in games/,
# and the menu entry runs it: by name from bin/, by its whole path from games/.
programs=()
for folder in bin games; do
    [[ -e $root/$folder/skyloom ]] && programs+=("$folder/skyloom")
done
exec_line=$(sed -n 's/^Exec=//p' "${desktop[0]}")
case "${programs[*]}" in
    bin/skyloom) expected_exec=skyloom ;;
    games/skyloom) expected_exec=$prefix/games/skyloom ;;
    *) expected_exec="one program in bin/ or games/, not '${programs[*]}'" ;;
esac
[[ $exec_line == "$expected_exec" ]] &&
    pass "the program is $prefix/${programs[0]}, which the menu entry runs" ||
    fail "the menu entry runs '$exec_line'; expected $expected_exec"
program="$root/${programs[0]:-bin/skyloom}"
grep -q "^Categories=.*Game;" "${desktop[0]}" || fail "the desktop entry is not in Game"

metainfo="$share/metainfo/$id.metainfo.xml"
if [[ -f $metainfo ]]; then
    # Not a hint either, pedantic ones included; the network is not asked.
    if appstreamcli validate --pedantic --no-net "$metainfo" > "$work/appstream" 2>&1 &&
        ! grep -q "^[EWIP]: " "$work/appstream"; then
        pass "appstreamcli validate --pedantic --no-net $id.metainfo.xml"
    else
        fail "appstreamcli validate --pedantic: $(cat "$work/appstream")"
    fi
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
        fail "the metainfo does not launch $id.desktop"
    # Each screenshot is an image of the repository, at the homepage's copy of
    # the repository, of the size the metainfo gives.
    homepage=$(sed -n 's|.*<url type="homepage">\(.*\)</url>.*|\1|p' "$metainfo")
    shots=0
    while read -r width height url; do
        shots=$((shots + 1))
        image=${url#"$homepage"}
        if [[ -z $homepage || $image == "$url" || ! -f $top/$image ]]; then
            fail "the screenshot $url is not one of the repository's files under $homepage"
        elif ! file -b "$top/$image" | grep -q "PNG image data, $width x $height,"; then
            fail "the screenshot $image is not a ${width}x$height PNG: $(file -b "$top/$image")"
        fi
    done < <(sed -n 's|.*<image type="source" width="\([0-9]*\)" height="\([0-9]*\)">\(.*\)</image>.*|\1 \2 \3|p' \
        "$metainfo")
    [[ $shots -gt 0 ]] && pass "the metainfo's $shots screenshots are the repository's images" ||
        fail "the metainfo names no screenshot"
else
    fail "no $metainfo"
fi

# The icon theme looks an icon up by its folder's size: each PNG must be it.
sizes=(16 22 24 32 48 64 128 256 512)
for size in "${sizes[@]}"; do
    png="$share/icons/hicolor/${size}x${size}/apps/$id.png"
    file -b "$png" 2> /dev/null | grep -q "PNG image data, $size x $size," ||
        fail "no ${size}x$size PNG icon: $(file -b "$png" 2>&1)"
done
file -b "$share/icons/hicolor/scalable/apps/$id.svg" | grep -q "SVG" ||
    fail "no scalable icon"
[[ $failures -eq 0 ]] && pass "icons: ${sizes[*]} and scalable"

# The manual renders without a warning and names every option of --help.
manual="$share/man/man6/skyloom.6.gz"
[[ -f $manual ]] || manual="$share/man/man6/skyloom.6"
if LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$manual" > "$work/manual" \
    2> "$work/manual-warnings" && [[ ! -s "$work/manual-warnings" ]] &&
    grep -q "^SKYLOOM(6)" "$work/manual"; then
    pass "the manual renders"
else
    fail "the manual does not render cleanly: $(cat "$work/manual-warnings")"
fi
missing=()
for option in $("$program" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
    grep -q -- "$option\b" "$work/manual" || missing+=("$option")
done
[[ ${#missing[@]} -eq 0 ]] && pass "the manual names every option of --help" ||
    fail "the manual lacks ${missing[*]}"

# Debian compresses the larger documents.
for document in README.md; do
    [[ -f $share/doc/skyloom/$document || -f $share/doc/skyloom/$document.gz ]] ||
        fail "no $document in share/doc/skyloom"
done
[[ -f $share/doc/skyloom/LICENSE || -f $share/doc/skyloom/copyright ]] ||
    fail "no licence in share/doc/skyloom"

# The installed program needs nothing from the build tree.
if "$program" --headless --keys "x @3 q" > "$work/flight" 2>&1 &&
    grep -q "See ya later!" "$work/flight"; then
    pass "the installed program flies and says farewell"
else
    fail "the installed program: $(cat "$work/flight")"
fi

[[ $failures -eq 0 ]] || exit 1
