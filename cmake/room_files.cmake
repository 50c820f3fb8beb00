# The files of a folder that the compilers read: C and C++ sources and
# headers under every suffix in use (an inline or template part is read as
# much as a header), the templates CMake fills in to make a generated source,
# and the resource scripts windres runs through the preprocessor. The rooms
# (rooms.cmake) gather their files through this, and so does the fixture of
# their check (tests/rooms/house.cmake), whose cases join a room only as such
# a file in its folder would.
set(PEXLOR_READ_SUFFIXES c cc cpp cxx c++ h hh hpp hxx h++ inc inl ipp tpp tcc def rc)
list(JOIN PEXLOR_READ_SUFFIXES "|" suffixes)
string(REPLACE "+" "\\+" suffixes "${suffixes}")
set(PEXLOR_READ_FILE_REGEX "\\.(${suffixes})(\\.in)?$")
unset(suffixes)

# pexlor_read_files(<out> <folder> [RECURSE]): those files of <folder> (and,
# with RECURSE, of every folder below it), as absolute paths. A file added
# there of any kind re-runs the configure step that gathered them.
function(pexlor_read_files out folder)
  cmake_parse_arguments(ARG "RECURSE" "" "" ${ARGN})
  if(ARG_RECURSE)
    set(mode GLOB_RECURSE)
  else()
    set(mode GLOB)
  endif()
  if(CMAKE_SCRIPT_MODE_FILE)
    file(${mode} found LIST_DIRECTORIES false "${folder}/*")
  else()
    file(${mode} found LIST_DIRECTORIES false CONFIGURE_DEPENDS "${folder}/*")
  endif()
  list(FILTER found INCLUDE REGEX "${PEXLOR_READ_FILE_REGEX}")
  set(${out} ${found} PARENT_SCOPE)
endfunction()
