#!/usr/bin/env bash
# Builds the browser page with Debian's emscripten: the same system and the
# shared host pieces, with the browser host, into one folder that any static
# web server can serve, and that also flies opened from disk (file://):
#   BUILD_DIR/site/index.html, page.js, skyloom.js (emscripten's loader,
#   compressed, for page.js to run on the page or in the program's worker),
#   skyloom-wasm.js and skyloom-wasm-simd.js (the WebAssembly without and
#   with 128-bit vectors, compressed, each as a script), sw.js (the
#   offline copy), manifest.webmanifest and the icons drawn from the model
#   by tools/make_icons.cpp (data/icons).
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
# Debian's emcc finds its JavaScript modules here.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"
# The package's cache holds its system libraries prebuilt and frozen, and
# serves users who cannot write to it as well: no library is built here.

cd "$top"
# The machine's glyphs, drawn from the Terminus console fonts as the native
# build draws them.
python3 tools/make_glyphs.py "${SKYLOOM_CONSOLE_FONTS:-/usr/share/consolefonts}" \
    "$build/glyph_data.cpp"
sources=("$build/glyph_data.cpp" shell/*.cpp model/*.cpp motion/*.cpp display/*.cpp lines/*.cpp controls/*.cpp
    platform/{picture,input,session,options}/*.cpp platform/headless/headless_host.cpp
    platform/outputs/{record_file,trace,key_recorder,png_save,video_request,output_checks}.cpp
    platform/outputs/text_screen.cpp platform/video/video_absent.cpp
    platform/web/*.cpp)
compile_flags=(-std=c++20 -O2 -fexceptions -I"$top" -include platform/web/library_compat.h
    -Wall -Wextra -Wconversion -Wshadow ${SKYLOOM_WEB_WERROR:+-Werror})
exports=_main,_malloc,_free,_skyloom_key,_skyloom_key_kept,_skyloom_key_texts,_skyloom_pause
exports+=,_skyloom_fly_again,_skyloom_canvas_size,_skyloom_gamepad,_skyloom_recorded_script
exports+=,_skyloom_frame
exports+=,_skyloom_pictures_drawn,_skyloom_hold_start,_skyloom_replay,_skyloom_take_over
exports+=,_skyloom_stop_replay,_skyloom_replay_end,_skyloom_error,_skyloom_screen_text
exports+=,_skyloom_video_size,_skyloom_record_start,_skyloom_record_stop,_skyloom_release_keys
# emmalloc: the page allocates little and seldom, and the smaller allocator
# keeps the download small.
link_flags=(-O2 -fexceptions -sASYNCIFY -sENVIRONMENT=web,worker -sFILESYSTEM=0
    -sINITIAL_MEMORY=16MB -sALLOW_MEMORY_GROWTH -sEXPORTED_FUNCTIONS="$exports"
    -sEXPORTED_RUNTIME_METHODS=stringToUTF8,UTF8ToString,HEAPU8 -sSUPPORT_LONGJMP=0
    -sMALLOC=emmalloc)

mkdir -p "$site"
# Two builds of the same sources: one with WebAssembly's 128-bit vectors,
# which halve the sharp scaler's time (and with its bulk memory copies), and
# one for browsers without them.
# Every run compiles everything; the sources are few and emcc runs them in
# parallel, SKYLOOM_WEB_JOBS at a time (default: every core).
compile() {
    local folder=$1
    shift
    printf '%s\n' "${sources[@]}" | xargs -P "${SKYLOOM_WEB_JOBS:-$(nproc)}" -I{} sh -c \
        'folder=$1; source=$2; shift 2; mkdir -p "$folder/${source%/*}" &&
         emcc "$@" -c "$source" -o "$folder/$source.o"' sh "$folder" {} "$@"
}
# A page opened from disk cannot fetch a .wasm beside it, but it can run a
# script: the WebAssembly goes in one, gzipped (a third of its size) for the
# page to unpack with the browser's DecompressionStream.
wasm_script() {
    printf "'use strict';\n// skyloom.wasm, gzipped, in base64: page.js unpacks it.\n"
    printf "window.skyloomWasmBuild = 'BUILD_DIGEST';\n"
    printf "window.skyloomWasm = '"
    gzip -9 -n -c "$1" | base64 -w 0
    printf "';\n"
}
for variant in plain simd; do
    flags=("${compile_flags[@]}")
    [[ $variant == simd ]] && flags+=(-msimd128 -mbulk-memory)
    compile "$objects/$variant" "${flags[@]}"
    object_files=()
    for source in "${sources[@]}"; do object_files+=("$objects/$variant/$source.o"); done
    mkdir -p "$build/$variant"
    emcc "${link_flags[@]}" "${object_files[@]}" -o "$build/$variant/skyloom.js"
done
if ! cmp -s "$build/plain/skyloom.js" "$build/simd/skyloom.js"; then
    echo "skyloom web build: the two builds' loaders differ" >&2
    exit 1
fi
# The loader, gzipped in a script as the WebAssembly is: page.js unpacks it
# and runs it as a function of the Module it starts, on the page or in the
# worker of the program (a worker made from a Blob cannot load a script by
# its address from disk). The page starts only scripts of its own build:
# each says which it is.
{
    printf "'use strict';\n// emscripten's loader, gzipped, in base64: page.js unpacks it.\n"
    printf "window.skyloomLoaderBuild = 'BUILD_DIGEST';\n"
    printf "window.skyloomLoaderPacked = '"
    gzip -9 -n -c "$build/plain/skyloom.js" | base64 -w 0
    printf "';\n"
} > "$site/skyloom.js"
wasm_script "$build/plain/skyloom.wasm" > "$site/skyloom-wasm.js"
wasm_script "$build/simd/skyloom.wasm" > "$site/skyloom-wasm-simd.js"
rm -f "$site/skyloom.wasm"
for file in index.html page.js manifest.webmanifest sw.js; do cp "$top/platform/web/$file" "$site/"; done
icons="$top/data/icons/hicolor"
cp "$icons/scalable/apps/skyloom.svg" "$site/icon.svg"
cp "$icons/512x512/apps/skyloom.png" "$site/icon-512.png"
# The build's version, from every file of the site: the offline copy is
# renewed whenever any of them changes.
digest=$(cd "$site" && cat index.html page.js sw.js skyloom*.js manifest.webmanifest icon* |
    sha256sum | cut -c1-16)
sed -i "s/BUILD_DIGEST/$digest/" "$site/page.js" "$site/sw.js" "$site/skyloom.js" "$site"/skyloom-wasm*.js

total=$(cat "$site"/* | wc -c)
echo "built $site: $(ls "$site" | wc -l) files, $(((total + 1023) / 1024)) KB in all (the WebAssembly" \
    "$(stat -c %s "$build/plain/skyloom.wasm") bytes, $(stat -c %s "$site/skyloom-wasm.js") as a script;" \
    "with vectors $(stat -c %s "$build/simd/skyloom.wasm"), $(stat -c %s "$site/skyloom-wasm-simd.js"))"
