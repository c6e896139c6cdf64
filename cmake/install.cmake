# Installation with a package config, so that other programs can find_package(Vemtrax).
include(CMakePackageConfigHelpers)

# The installed names match the aliases of an add_subdirectory build (EXPORT_NAME is set where
# each target is made). The test-support target is not installed.
install(TARGETS vemtrax_core vemtrax_platform vemtrax_base ${VEMTRAX_SUBSYSTEMS} vemtrax vemtrax_main
        EXPORT VemtraxTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY engine/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/engine
        FILES_MATCHING PATTERN "*.h")
install(DIRECTORY platform/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/platform
        FILES_MATCHING PATTERN "*.h")
install(EXPORT VemtraxTargets NAMESPACE Vemtrax:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vemtrax)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VemtraxConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/VemtraxConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vemtrax)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VemtraxConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VemtraxConfig.cmake
        ${CMAKE_CURRENT_BINARY_DIR}/VemtraxConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vemtrax)
