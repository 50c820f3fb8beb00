# The rooms file of a small house on the cellar and under the loft: low, and
# high above it using low. low.hpp includes shared.hpp, which stands in high/
# but is low's; high.hpp includes both. Each test adds one file of its own
# (ADDED) to the room of its folder, or, below tests/, to the files judged by
# the house's layer alone; it joins them only as a file in a room's folder
# would, when the gathering of the rooms (room_files.cmake) takes it. tools/
# and libraries/ stand in the tree outside the layers.
include("${CMAKE_CURRENT_LIST_DIR}/../../room_files.cmake")
set(prefix house)
set(layers_below cellar)
set(layers_above loft)
set(rooms low high)
set(room_low_folders low)
set(room_low_claims house/high/shared.hpp)
set(room_low_uses)
set(room_low_files house/low/low.hpp house/high/shared.hpp)
set(room_high_folders high)
set(room_high_claims)
set(room_high_uses low)
set(room_high_files house/high/high.hpp)
set(layer_files)
if(ADDED)
  get_filename_component(added "${SOURCE_DIR}/${ADDED}" ABSOLUTE)
  cmake_path(GET added PARENT_PATH folder)
  pexlor_read_files(gathered "${folder}")
  if(NOT added IN_LIST gathered)
    set(ADDED "")
  endif()
endif()
if(ADDED MATCHES "^house/tests/")
  list(APPEND layer_files ${ADDED})
elseif(ADDED MATCHES "^house/high/")
  list(APPEND room_high_files ${ADDED})
elseif(ADDED)
  list(APPEND room_low_files ${ADDED})
endif()
