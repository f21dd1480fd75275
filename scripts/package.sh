#!/usr/bin/env bash
# Builds the Debian package build/package/skyloom_VERSION_ARCH.deb: the
# release build without tests or benchmarks, with Debian's hardening flags,
# installed under /usr, stripped, its library dependencies from
# dpkg-shlibdeps. Prints the package's path last.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh" package

build="$top/build/package"
# Every hardening Debian offers. CMake reads no CPPFLAGS, so the
# preprocessor's flags join the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake --preset package -S "$top" -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" > /dev/null
cmake --build --preset package
rm -f "$build"/skyloom_*.deb
(cd "$build" && cpack --config CPackConfig.cmake > cpack.log) || {
    cat "$build/cpack.log" >&2
    exit 1
}
ls "$build"/skyloom_*.deb
