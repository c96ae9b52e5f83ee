# Checks that the module's includes run one way: every folder of the module includes only its
# own headers, those of the folders below it and the libraries that all of them build on.
# Usage: cmake -DSOURCE_DIR=<source tree> -P CheckIncludeLayers.cmake
cmake_minimum_required(VERSION 3.20)

set(base classlib sdk veldrask win32)
# The module's folders from the bottom up, each with the folders it may include.
set(layers core targets exports sysinfo module)
set(allowed_core core)
set(allowed_targets core targets)
set(allowed_exports core exports)
set(allowed_sysinfo core targets exports sysinfo)
set(allowed_module core targets exports sysinfo module)

set(violations "")
foreach(layer IN LISTS layers)
  file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")
  foreach(source IN LISTS sources)
    file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*" "\\1" folder "${line}")
      if(NOT folder IN_LIST base AND NOT folder IN_LIST allowed_${layer})
        file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
        list(APPEND violations "${name}: ${line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  list(JOIN violations "\n  " text)
  message(FATAL_ERROR "includes that reach upwards:\n  ${text}")
endif()
