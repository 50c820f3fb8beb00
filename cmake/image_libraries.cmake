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
  if(NOT EXISTS "${PEXLOR_MINGW_PREFIX}/.complete")
    message(FATAL_ERROR "The cross-built Windows libraries are missing from ${PEXLOR_MINGW_PREFIX}: "
      "run tools/setup/setup.sh (it runs tools/setup/cross-build-deps.sh)")
  endif()
  # Re-run CMake when cross-build-deps.sh points .deps/mingw at another build.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PEXLOR_MINGW_PREFIX}/.complete")
  # Debian's libz-mingw-w64-dev; libz.dll.a would pull in zlib1.dll, and Wine
  # has a zlib1.dll of its own that hides the mistake.
  find_library(PEXLOR_MINGW_ZLIB NAMES libz.a REQUIRED)

  function(pexlor_static_library target archive)
    set(path "${PEXLOR_MINGW_PREFIX}/lib/${archive}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "Missing ${path}: run tools/setup/setup.sh")
    endif()
    add_library(${target} STATIC IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES
      IMPORTED_LOCATION "${path}"
      INTERFACE_INCLUDE_DIRECTORIES "${PEXLOR_MINGW_PREFIX}/include"
      INTERFACE_LINK_LIBRARIES "${ARGN}")
  endfunction()

  pexlor_static_library(pexlor::png libpng16.a "${PEXLOR_MINGW_ZLIB}")
  pexlor_static_library(pexlor::gif libgif.a)
  pexlor_static_library(pexlor::turbojpeg libturbojpeg.a)
  # libwebp 1.2 has sharpyuv inside libwebp.a and threads through kernel32
  # directly, so it needs no more (its own CMake config still names Threads).
  pexlor_static_library(pexlor::webp libwebp.a)
endif()
