# The Debian package, built by scripts/package.sh: `cpack` in a tree configured
# with the package preset. Its library dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME skyloom)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SKYLOOM_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "wireframe flight on an emulated EGA screen")
set(CPACK_PACKAGE_DESCRIPTION [=[
Skyloom flies a yellow wireframe craft across an emulated 640 x 350,
16-colour EGA screen, one frame per vertical retrace, as a small 1990s DOS
demo did. Turn the craft with the arrow keys, change its speed, drift the
viewer around it, or let the view follow it.

All geometry is integer fixed point, so every run with the same keys gives
the same pixels. It runs in a window (SDL2), in a text terminal (Unicode
braille) and headless for recordings.]=])
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# FFmpeg's libraries load only when a video is recorded.
if(SKYLOOM_VIDEO_PACKAGES)
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "${SKYLOOM_VIDEO_PACKAGES}")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
