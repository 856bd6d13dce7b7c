# Run as a build step for one layer, or one room of the platform: cmake -D LAYER=app
# -D ALLOWED=app,loaders,... -D FOLDER=src/app -P LayerIncludes.cmake. Fails when a source of the
# layer includes a path that climbs with "..", a quoted header that does not name a layer (or a
# platform room) it may use, or (outside platform) a header of the system, ncurses or
# libieee1284: the include roots then decide alone what a layer sees.
cmake_minimum_required(VERSION 3.25)
string(REPLACE "," ";" allowed "${ALLOWED}")
file(GLOB files ${FOLDER}/*.cpp ${FOLDER}/*.h)
set(faults "")
foreach(file IN LISTS files)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "\\.\\.")
      list(APPEND faults "${file}: ${line}: a path through \"..\"")
    elseif(line MATCHES "include[ \t]*\"(platform/[^/\"]+|[^/\"]+)/[^/\"]+\"")
      # A layer that may use the platform may use each of its rooms.
      set(included ${CMAKE_MATCH_1})
      string(REGEX REPLACE "^platform/.*" "platform" layerOf "${included}")
      if(NOT included IN_LIST allowed AND NOT layerOf IN_LIST allowed)
        list(APPEND faults "${file}: ${line}: ${LAYER} may include only ${ALLOWED}")
      endif()
    elseif(line MATCHES "include[ \t]*\"")
      list(APPEND faults "${file}: ${line}: a header is named as LAYER/NAME.h")
    elseif(NOT LAYER MATCHES "^platform/" AND line MATCHES "include[ \t]*<[^>]*\\.h>")
      list(APPEND faults "${file}: ${line}: only platform includes the system's headers")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n" text)
  message(FATAL_ERROR "${text}")
endif()
