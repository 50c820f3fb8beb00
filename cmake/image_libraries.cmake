# Picture libraries: pexlor::png, pexlor::turbojpeg, pexlor::webp, pexlor::gif.
# Native builds take Debian's; the Windows build takes the static ones that
# tools/setup/cross-build-deps.sh cross-built into PEXLOR_MINGW_PREFIX.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PNG REQUIRED)
  find_package(GIF REQUIRED)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
  pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
  add_library(pexlor::png ALIAS PNG::PNG)
  add_library(pexlor::gif ALIAS GIF::GIF)
  add_library(pexlor::turbojpeg ALIAS PkgConfig::TURBOJPEG)
  add_library(pexlor::webp ALIAS PkgConfig::WEBP)
else()
  # Static archives only, so the program needs no DLL beyond Windows' own.
  include(${CMAKE_CURRENT_LIST_DIR}/mingw_libraries.cmake)
  # Debian's libz-mingw-w64-dev; libz.dll.a would pull in zlib1.dll, and Wine
  # has a zlib1.dll of its own that hides the mistake.
  find_library(PEXLOR_MINGW_ZLIB NAMES libz.a REQUIRED)

  pexlor_mingw_library(pexlor::png libpng libpng16.a LINK "${PEXLOR_MINGW_ZLIB}")
  pexlor_mingw_library(pexlor::gif giflib libgif.a)
  pexlor_mingw_library(pexlor::turbojpeg libjpeg-turbo libturbojpeg.a)
  # libwebp 1.2 has sharpyuv inside libwebp.a and threads through kernel32
  # directly, so it needs no more (its own CMake config still names Threads).
  pexlor_mingw_library(pexlor::webp libwebp libwebp.a)
endif()
