# Libraries of the desktop side: pexlor::brotli (decoder), pexlor::brotli_encoder,
# pexlor::httplib, pexlor::sodium, pexlor::mpg123, pexlor::ogg, pexlor::vorbis
# (libvorbisfile and libvorbis, with libogg), pexlor::asio (Boost.Asio and
# Boost.Beast, header-only). Native builds take Debian's;
# the Windows build the static ones cross-built by tools/setup/cross-build-deps.sh.
# PEXLOR_BROTLI_EXECUTABLE is the host's encoder, for compressing files at
# build time in every preset (the Windows build cannot run its own tools).
find_program(PEXLOR_BROTLI_EXECUTABLE brotli NO_CMAKE_FIND_ROOT_PATH REQUIRED)

if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
  # Debian's header holds declarations only; their definitions are in
  # libcpp-httplib, built with TLS, zlib and Brotli support (its .pc says so).
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
  pkg_check_modules(MPG123 REQUIRED IMPORTED_TARGET libmpg123)
  pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
  pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
  add_library(pexlor::brotli ALIAS PkgConfig::BROTLIDEC)
  add_library(pexlor::brotli_encoder ALIAS PkgConfig::BROTLIENC)
  add_library(pexlor::httplib ALIAS PkgConfig::HTTPLIB)
  add_library(pexlor::sodium ALIAS PkgConfig::SODIUM)
  add_library(pexlor::mpg123 ALIAS PkgConfig::MPG123)
  add_library(pexlor::ogg ALIAS PkgConfig::OGG)
  add_library(pexlor::vorbis ALIAS PkgConfig::VORBIS)
else()
  include(${CMAKE_CURRENT_LIST_DIR}/mingw_libraries.cmake)
  pexlor_mingw_library(pexlor::brotli brotli libbrotlidec.a libbrotlicommon.a)
  pexlor_mingw_library(pexlor::brotli_encoder brotli libbrotlienc.a libbrotlicommon.a)
  # The whole header from Debian's source package, without TLS: the server
  # only ever listens on loopback.
  pexlor_mingw_library(pexlor::httplib cpp-httplib LINK ws2_32)
  # RtlGenRandom is in advapi32.
  pexlor_mingw_library(pexlor::sodium libsodium libsodium.a LINK advapi32 DEFINES SODIUM_STATIC)
  # Its Unicode file names go through shlwapi.
  pexlor_mingw_library(pexlor::mpg123 mpg123 libmpg123.a LINK shlwapi)
  pexlor_mingw_library(pexlor::ogg libogg libogg.a)
  pexlor_mingw_library(pexlor::vorbis libvorbis libvorbisfile.a libvorbis.a LINK pexlor::ogg)
endif()

# Boost's headers are Debian's in both builds. The cross compiler reaches them
# through a folder that holds only a link to them, so nothing else of
# /usr/include comes in; they are system headers, whose warnings are not ours.
find_path(PEXLOR_BOOST_INCLUDE boost/beast.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(boost_include "${PEXLOR_BOOST_INCLUDE}")
if(CMAKE_CROSSCOMPILING)
  set(boost_include "${CMAKE_BINARY_DIR}/boost-headers")
  file(MAKE_DIRECTORY "${boost_include}")
  file(CREATE_LINK "${PEXLOR_BOOST_INCLUDE}/boost" "${boost_include}/boost" SYMBOLIC)
endif()
add_library(pexlor::asio INTERFACE IMPORTED GLOBAL)
set_target_properties(pexlor::asio PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES "${boost_include}"
  INTERFACE_COMPILE_DEFINITIONS "BOOST_ASIO_NO_DEPRECATED;BOOST_BEAST_USE_STD_STRING_VIEW")
if(CMAKE_CROSSCOMPILING)
  set_property(TARGET pexlor::asio PROPERTY INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
endif()
