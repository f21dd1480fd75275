#!/usr/bin/env bash
# The Debian packages that scripts/package.sh built with dpkg-buildpackage:
# lintian, pedantic and experimental tags included, finds no error and no
# warning in the source package, the binary packages or the .changes, and
# every override it applies has its reason written above it; the binary
# package's tree passes the installed-tree checks; and, as root, apt installs
# it, the program is in /usr/games only and found by a user's PATH, the menu
# entry runs it, and purging it leaves none of its files behind.
# Usage: package_check.sh PACKAGE_BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# The one file of build/ named PREFIX*SUFFIX.
one() {
    local matches=("$build/$1"*"$2")
    [[ ${#matches[@]} -eq 1 && -f ${matches[0]} ]] || {
        echo "package_check: not one $1*$2 in $build" >&2
        exit 1
    }
    echo "${matches[0]}"
}
changes=$(one skyloom_ .changes)
dsc=$(one skyloom_ .dsc)
deb=$(one skyloom_ .deb)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
pass() { echo "ok: $*"; }
fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# The .changes names the source package and the binary ones, and lintian
# checks them all. Lintian refuses nothing as root; it only says so.
for file in "$dsc" "$deb"; do
    grep -q " $(basename "$file")$" "$changes" || fail "$(basename "$changes") lacks $(basename "$file")"
done
lintian --pedantic --display-info --display-experimental --show-overrides "$changes" 2>&1 |
    grep -v "^running with root privileges" > "$work/lintian" || true
if grep -q "^[EW]: \|: unused-override " "$work/lintian"; then
    fail "lintian reports errors, warnings or overrides no longer needed: $(cat "$work/lintian")"
else
    pass "lintian --pedantic reports no error and no warning on $(basename "$changes"); it says:"
    sed 's/^/    /' "$work/lintian"
fi

# An override stands under a comment that gives its reason.
dpkg-source --no-check -x "$dsc" "$work/source" > /dev/null
for overrides in "$work/source"/debian/*lintian-overrides "$work/source"/debian/source/lintian-overrides; do
    [[ -f $overrides ]] || continue
    unexplained=$(awk '/^#/ { said = 1; next } /^[[:space:]]*$/ { said = 0; next }
        !said { print FILENAME ":" FNR ": " $0 }' "$overrides" | sed "s|^$work/source/||")
    [[ -z $unexplained ]] || fail "an override without its reason: $unexplained"
done

# The video libraries load at run time, out of dpkg-shlibdeps' sight.
recommends=$(dpkg-deb -f "$deb" Recommends)
if [[ $recommends == *libavformat* && $recommends == *libavcodec* && $recommends == *libavutil* ]]; then
    pass "it recommends the video libraries: $recommends"
else
    fail "the package does not recommend FFmpeg's libraries: '$recommends'"
fi

"$here/install_tree.sh" "$deb" || failures=$((failures + 1))

if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: installing the package needs root"
    exit $((failures > 0))
fi
if dpkg-query -W -f='${Status}' skyloom 2> /dev/null | grep -q "ok installed"; then
    echo "skipped: skyloom is installed on this machine already; leaving it as it is"
    exit $((failures > 0))
fi

# What of the package's paths the machine has before, so that only the rest
# must be gone after the purge (folders such as /usr/share/icons stay).
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||' | grep -v '^$' |
    while read -r path; do
        if [[ -e $path || -L $path ]]; then echo "$path"; fi
    done > "$work/before"
apt=(apt-get -y -q -o DPkg::Lock::Timeout=300)
export DEBIAN_FRONTEND=noninteractive
"${apt[@]}" install "$deb" > "$work/apt" 2>&1 || {
    cat "$work/apt" >&2
    echo "FAILED: apt-get install $deb" >&2
    exit 1
}
# A user's PATH as Debian's /etc/profile sets it finds the program in
# /usr/games, its one place.
on_path=$(env PATH=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games sh -c 'command -v skyloom') ||
    true
[[ $on_path == /usr/games/skyloom && ! -e /usr/bin/skyloom ]] &&
    pass "a user's PATH finds /usr/games/skyloom, and /usr/bin has none" ||
    fail "the program is '$on_path'$([[ -e /usr/bin/skyloom ]] && echo ", and /usr/bin/skyloom is there")"
version=$(/usr/games/skyloom --version 2>&1) && [[ $version == "skyloom "* ]] &&
    pass "/usr/games/skyloom --version: $version" ||
    fail "/usr/games/skyloom --version after installing: $version"
# The menu entry, as a desktop finds it, runs the installed program.
desktop=$(dpkg -L skyloom | grep '^/usr/share/applications/.*\.desktop$' || true)
command=$(sed -n 's/^Exec=//p' "${desktop:-/dev/null}" 2> /dev/null)
if [[ -n $desktop ]] && desktop-file-validate "$desktop" && [[ -n $command ]] &&
    (cd / && $command --headless --keys "x @3 q" 2>&1 | grep -q "See ya later!"); then
    pass "the menu entry $(basename "$desktop") runs $command, which flies"
else
    fail "the menu entry '$desktop' does not run the program: Exec=$command"
fi
dpkg -L skyloom > "$work/installed"

"${apt[@]}" purge skyloom > "$work/apt" 2>&1 || {
    cat "$work/apt" >&2
    echo "FAILED: apt-get purge skyloom" >&2
    exit 1
}
left=()
while read -r path; do
    [[ $path == /. ]] && continue
    grep -qxF "$path" "$work/before" && continue
    [[ -e $path || -L $path ]] && left+=("$path")
done < "$work/installed"
[[ ${#left[@]} -eq 0 ]] &&
    pass "purging leaves none of the package's $(wc -l < "$work/installed") paths" ||
    fail "left after the purge: ${left[*]}"
exit $((failures > 0))
