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
endif()
