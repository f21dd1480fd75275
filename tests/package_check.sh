#!/usr/bin/env bash
# The Debian package that scripts/package.sh built: lintian finds no error
# (warnings are listed), its tree passes the installed-tree checks, and, as
# root, apt installs it, the skyloom command and the menu entry are there,
# and purging it leaves none of its files behind.
# Usage: package_check.sh PACKAGE_BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
packages=("$build"/skyloom_*.deb)
deb=${packages[0]}
[[ ${#packages[@]} -eq 1 && -f $deb ]] || {
    echo "package_check: not one package in $build" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lintian refuses nothing as root; it only says so.
lintian --display-info --pedantic "$deb" 2>&1 | grep -v "^running with root privileges" > "$work/lintian" ||
    true
if grep -q "^E:" "$work/lintian"; then
    cat "$work/lintian" >&2
    echo "FAILED: lintian reports errors" >&2
    exit 1
fi
echo "ok: lintian reports no error$( [[ -s $work/lintian ]] && printf '; it says:')"
sed 's/^/    /' "$work/lintian"

# The video libraries load at run time, out of dpkg-shlibdeps' sight.
recommends=$(dpkg-deb -f "$deb" Recommends)
if [[ $recommends == *libavformat* && $recommends == *libavcodec* && $recommends == *libavutil* ]]; then
    echo "ok: it recommends the video libraries: $recommends"
else
    echo "FAILED: the package does not recommend FFmpeg's libraries: '$recommends'" >&2
    exit 1
fi

"$here/install_tree.sh" "$build"

if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: installing the package needs root"
    exit 0
fi
if dpkg-query -W -f='${Status}' skyloom 2> /dev/null | grep -q "ok installed"; then
    echo "skipped: skyloom is installed on this machine already; leaving it as it is"
    exit 0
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
failures=0
version=$(env PATH=/usr/sbin:/usr/bin:/sbin:/bin skyloom --version 2>&1) &&
    [[ $version == "skyloom "* ]] && echo "ok: the skyloom command: $version" || {
    echo "FAILED: skyloom --version after installing: $version" >&2
    failures=1
}
id=$(dpkg -L skyloom | sed -n 's|^/usr/share/applications/\(.*\)\.desktop$|\1|p')
[[ -n $id && -f /usr/share/applications/$id.desktop ]] && echo "ok: the menu entry $id" || {
    echo "FAILED: no menu entry in /usr/share/applications" >&2
    failures=1
}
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
if [[ ${#left[@]} -eq 0 ]]; then
    echo "ok: purging leaves none of the package's $(wc -l < "$work/installed") paths"
else
    echo "FAILED: left after the purge: ${left[*]}" >&2
    failures=1
fi
exit $failures
