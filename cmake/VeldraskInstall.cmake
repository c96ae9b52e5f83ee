# The installed SDK: `cmake --install <build> --prefix <dir>` puts
#   include/                      the SDK headers (veldrask/, veldrask/win32/, classlib/)
#   lib/                          the static libraries veldrask_sdk and classlib
#   lib/cmake/Veldrask/           the CMake package: find_package(Veldrask), Veldrask::sdk
#   bin/                          VELDRASK.dll, veldrask-host.exe and the shared C++ runtime
#   share/veldrask/               the cross toolchain file and the example add-on
#   share/doc/VELDRASK/           AUTHORS.md
# An add-on links Veldrask::sdk and gets with it classlib, the Windows macros (Veldrask::winapi)
# and the runtime's link options (Veldrask::runtime), exactly as the libraries of this build do.
include(CMakePackageConfigHelpers)

set(VELDRASK_PACKAGE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/Veldrask")
set(VELDRASK_SHARE_DIR "${CMAKE_INSTALL_DATADIR}/veldrask")

set_target_properties(veldrask_sdk PROPERTIES EXPORT_NAME sdk)
set_target_properties(veldrask_runtime PROPERTIES EXPORT_NAME runtime)
set_target_properties(veldrask_winapi PROPERTIES EXPORT_NAME winapi)
install(TARGETS veldrask_sdk classlib veldrask_runtime veldrask_winapi EXPORT VeldraskTargets
        ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}")
install(DIRECTORY include/ DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}")
install(EXPORT VeldraskTargets NAMESPACE Veldrask:: DESTINATION "${VELDRASK_PACKAGE_DIR}")

# The module and a host for it, with the runtime DLLs beside them, where the loader finds them
# for the module and for every add-on that the module loads.
install(TARGETS VELDRASK veldrask-host RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES ${VELDRASK_RUNTIME_DLLS} DESTINATION "${CMAKE_INSTALL_BINDIR}")

# The file names of the runtime DLLs, for the package's Veldrask_RUNTIME_DLLS.
set(VELDRASK_RUNTIME_DLL_NAMES "")
foreach(path IN LISTS VELDRASK_RUNTIME_DLLS)
  get_filename_component(name "${path}" NAME)
  list(APPEND VELDRASK_RUNTIME_DLL_NAMES "${name}")
endforeach()

configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/VeldraskConfig.cmake.in" "${CMAKE_BINARY_DIR}/VeldraskConfig.cmake"
                              INSTALL_DESTINATION "${VELDRASK_PACKAGE_DIR}"
                              PATH_VARS CMAKE_INSTALL_BINDIR VELDRASK_SHARE_DIR)
# Any 3.x SDK serves an add-on written for an earlier 3.x. The pointer size is checked by the
# package itself, with a message that says what to do.
write_basic_package_version_file("${CMAKE_BINARY_DIR}/VeldraskConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES "${CMAKE_BINARY_DIR}/VeldraskConfig.cmake" "${CMAKE_BINARY_DIR}/VeldraskConfigVersion.cmake"
        DESTINATION "${VELDRASK_PACKAGE_DIR}")

install(FILES cmake/toolchain-mingw-i686.cmake DESTINATION "${VELDRASK_SHARE_DIR}")
install(DIRECTORY sdk/examples/addon DESTINATION "${VELDRASK_SHARE_DIR}/examples")
install(FILES docs/AUTHORS.md DESTINATION "${CMAKE_INSTALL_DOCDIR}")
