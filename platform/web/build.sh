#!/usr/bin/env bash
# Builds the browser page with Debian's emscripten: the same system and the
# shared host pieces, with the browser host, into one folder that any static
# web server can serve:
#   BUILD_DIR/site/index.html, skyloom.js, skyloom.wasm
# Usage: platform/web/build.sh [BUILD_DIR]   (default: build/web)
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=$(mkdir -p "${1:-$top/build/web}" && cd "${1:-$top/build/web}" && pwd)
site="$build/site"
objects="$build/obj"

if ! command -v emcc > /dev/null; then
    echo "skyloom web build: emcc not found; install Debian's emscripten package" >&2
    exit 1
fi
if [[ ! -f "$top/platform/common/pc_keyboard.cpp" ]]; then
    echo "skyloom web build: platform/common/pc_keyboard.cpp is missing" >&2
    exit 1
fi
# Debian's emcc finds its JavaScript modules here.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# The package's cache holds its system libraries prebuilt and frozen, and
# serves users who cannot write to it as well: no library is built here.

cd "$top"
sources=(shell/*.cpp model/*.cpp motion/*.cpp display/*.cpp lines/*.cpp controls/*.cpp
    platform/common/{run,screen_image,png_save,key_script,scripted_keys,trace,pc_keyboard}.cpp
    platform/common/{code_page_437,utf8}.cpp
    platform/common/{host_session,headless_host,line_file,quit_signals,key_recorder,options}.cpp
    platform/common/{video_request,video_absent}.cpp
    platform/web/*.cpp)
compile_flags=(-std=c++20 -O2 -fexceptions -I"$top" -include platform/web/library_compat.h
    -Wall -Wextra -Wconversion -Wshadow ${SKYLOOM_WEB_WERROR:+-Werror})
link_flags=(-O2 -fexceptions -sASYNCIFY -sENVIRONMENT=web -sFILESYSTEM=0
    -sINITIAL_MEMORY=16MB -sEXPORTED_FUNCTIONS=_main -sSUPPORT_LONGJMP=0)

mkdir -p "$objects" "$site"
export objects
# Every run compiles everything; the sources are few and emcc runs them in parallel.
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c \
    'source=$1; shift; mkdir -p "$objects/${source%/*}" && emcc "$@" -c "$source" -o "$objects/$source.o"' \
    sh {} "${compile_flags[@]}"
object_files=()
for source in "${sources[@]}"; do object_files+=("$objects/$source.o"); done
emcc "${link_flags[@]}" "${object_files[@]}" -o "$site/skyloom.js"
cp "$top/platform/web/index.html" "$site/index.html"

js=$(stat -c %s "$site/skyloom.js")
wasm=$(stat -c %s "$site/skyloom.wasm")
echo "built $site: skyloom.js $js bytes, skyloom.wasm $wasm bytes, $(((js + wasm + 1023) / 1024)) KB together"
