#!/usr/bin/env bash
# Installs the Debian packages this machine lacks: those that
# scripts/debian-packages.txt lists; with "package" also those of
# scripts/debian-package-packages.txt; with "test" also those and those of
# scripts/debian-test-packages.txt; with "web" only those of
# scripts/debian-web-packages.txt. With apt-get as root, through sudo
# otherwise; if neither can be used, prints the exact command and stops.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

case "${1:-}" in
    test) lists=("$here/debian-packages.txt" "$here/debian-package-packages.txt"
        "$here/debian-test-packages.txt") ;;
    package) lists=("$here/debian-packages.txt" "$here/debian-package-packages.txt") ;;
    web) lists=("$here/debian-web-packages.txt") ;;
    *) lists=("$here/debian-packages.txt") ;;
esac

missing=()
while read -r package; do
    [[ -z "$package" || "$package" == \#* ]] && continue
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done < <(cat "${lists[@]}")
if [[ "${1:-}" == test ]]; then
    # Node.js and npm drive the browser test; a machine may have them from
    # elsewhere than Debian, and then needs neither package.
    command -v node > /dev/null || missing+=(nodejs)
    command -v npm > /dev/null || missing+=(npm)
fi

[[ ${#missing[@]} -eq 0 ]] && exit 0

install=(apt-get install -y --no-install-recommends "${missing[@]}")
if [[ $(id -u) -eq 0 ]]; then
    runner=()
elif command -v sudo > /dev/null && sudo -n true 2> /dev/null; then
    runner=(sudo)
elif command -v sudo > /dev/null && [[ -t 0 ]]; then
    runner=(sudo)
else
    echo "skyloom: these Debian packages are missing; install them with:" >&2
    echo "  sudo ${install[*]}" >&2
    exit 1
fi
echo "skyloom: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${runner[@]}" apt-get update -qq
"${runner[@]}" "${install[@]}"
