#!/usr/bin/env bash
# Builds the Debian source package and the binary package with
# dpkg-buildpackage, unsigned, into build/package: skyloom_VERSION.dsc and
# its tarball (the format is 3.0 (native): the project is its own upstream),
# skyloom_VERSION_ARCH.deb with its debug symbols' package, the .buildinfo
# and the .changes. dpkg-buildpackage builds inside the source tree and
# writes the packages beside it, so it works on a copy of the tree as it
# stands (HEAD with the changes not yet committed, and new files git does
# not ignore) in build/package/skyloom-VERSION, the folder the source
# tarball holds: the working tree is never written to.
# DEB_BUILD_OPTIONS is passed on (parallel=N by default the cores' count).
# Prints the packages' paths last.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" package

if ! git -C "$top" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    echo "skyloom: scripts/package.sh packages a git checkout; in an unpacked" \
        "source package run dpkg-buildpackage -us -uc" >&2
    exit 1
fi
build="$top/build/package"
source="$build/skyloom-$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)"
rm -rf "$build"
mkdir -p "$source"
git -C "$top" ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' path; do
        # A file deleted but not yet committed is left out with the rest.
        if [[ -e $top/$path || -L $top/$path ]]; then printf '%s\0' "$path"; fi
    done | tar -C "$top" --null --no-recursion -T - -cf - | tar -C "$source" -xf -

options=${DEB_BUILD_OPTIONS:-}
[[ $options == *parallel=* ]] || options="$options parallel=$(nproc)"
(cd "$source" && DEB_BUILD_OPTIONS="${options# }" dpkg-buildpackage -us -uc \
    > "$build/build.log" 2>&1) || {
    tail -n 60 "$build/build.log" >&2
    echo "skyloom: dpkg-buildpackage failed; the whole log is $build/build.log" >&2
    exit 1
}
ls "$build"/skyloom_*.dsc "$build"/skyloom_*.tar.* "$build"/*.deb "$build"/skyloom_*.changes
