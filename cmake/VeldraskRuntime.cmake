# The C++ runtime of every library built against the SDK (the module, add-ons, children).
#
# A library that a process loads and frees again and again must not leave anything of its C++
# runtime behind. With the runtime linked statically, every unload of such a DLL loses one TLS
# index and about 19 KB of heap (the runtime's exception emergency pool), and a process aborts
# after about a thousand loads. So libraries link the toolchain's shared runtime
# (VELDRASK_RUNTIME_DLLS, copied beside the binaries), and each of them pins it once loaded
# (sdk/RuntimePin.cpp): unloading libstdc++-6.dll would lose the same 19 KB every time.
#
# veldrask_runtime carries this choice as usage requirements of shared libraries only, without
# paths, so an installed package can export it unchanged with the SDK (veldrask_sdk links it) and
# install VELDRASK_RUNTIME_DLLS beside the module. Programs are not touched by it: a program is
# loaded once and may carry a static runtime of its own.
if(NOT MINGW)
  add_library(veldrask_runtime INTERFACE)
  return()
endif()

set(VELDRASK_RUNTIME_DLLS "")
foreach(dll libstdc++-6.dll libgcc_s_dw2-1.dll libwinpthread-1.dll)
  execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${dll} not found by ${CMAKE_CXX_COMPILER}: the shared C++ runtime of the "
                        "mingw-w64 i686 posix toolchain is needed (g++-mingw-w64-i686-posix)")
  endif()
  get_filename_component(path "${path}" REALPATH)
  list(APPEND VELDRASK_RUNTIME_DLLS "${path}")
endforeach()

# The runtime DLLs beside the binaries, where the loader finds them for every program of bin/.
set(runtime_copies "")
foreach(path IN LISTS VELDRASK_RUNTIME_DLLS)
  get_filename_component(name "${path}" NAME)
  set(copy "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}")
  add_custom_command(OUTPUT "${copy}" COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${path}" "${copy}"
                     DEPENDS "${path}" COMMENT "Copying ${name} beside the binaries")
  list(APPEND runtime_copies "${copy}")
endforeach()
add_custom_target(veldrask_runtime_files ALL DEPENDS ${runtime_copies})

# Symbol of sdk/RuntimePin.cpp that each library asks the linker for, so that the pin's object is
# taken from the static SDK library although nothing calls it (C names carry a leading
# underscore on 32-bit Windows).
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(VELDRASK_RUNTIME_PIN_SYMBOL _VeldraskRuntimePin)
else()
  set(VELDRASK_RUNTIME_PIN_SYMBOL VeldraskRuntimePin)
endif()

add_library(veldrask_runtime INTERFACE)
set(is_library "$<OR:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>,$<STREQUAL:$<TARGET_PROPERTY:TYPE>,MODULE_LIBRARY>>")
target_link_options(veldrask_runtime INTERFACE
  "$<${is_library}:-shared-libgcc>"
  "$<${is_library}:-Wl,--undefined=${VELDRASK_RUNTIME_PIN_SYMBOL}>"
)
add_dependencies(veldrask_runtime veldrask_runtime_files)
