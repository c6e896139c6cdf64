# Installation with a package config, so that other programs can find_package(Vemtrax).
include(CMakePackageConfigHelpers)

# The installed names match the aliases of an add_subdirectory build (EXPORT_NAME is set where
# each target is made). The test-support target is not installed.
install(TARGETS vemtrax_core vemtrax_platform ${VEMTRAX_PLATFORM_PARTS} vemtrax_base
                ${VEMTRAX_SUBSYSTEMS} vemtrax vemtrax_main
        EXPORT VemtraxTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
# Only the headers a game may include: each engine directory's public header and the public
# headers it includes. Internal headers (the device, the tables, the lifecycle, the platform layer)
# stay in the source tree.
install(DIRECTORY engine/core/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/engine/core
        FILES_MATCHING PATTERN "*.h")
install(FILES engine/shell/shell.h engine/shell/debug_log.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/engine/shell)
install(FILES engine/graphics/graphics.h engine/graphics/device.h engine/graphics/drawing.h
              engine/graphics/images.h engine/graphics/render_state.h
              engine/graphics/render_target.h engine/graphics/text.h
              engine/graphics/pixels.h engine/graphics/collision.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/engine/graphics)
# The vector and matrix records the public 3D and network headers use; the network header's
# vector and matrix classes with their helpers, the Direct3D types they are built on, and the
# session service's scalar types.
install(FILES platform/gpu/d3d_matrix.h platform/gpu/d3dx_math.h platform/gpu/gpu.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/platform/gpu)
install(FILES platform/net/dplay8.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/platform/net)
install(FILES platform/win32_types.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/platform)
install(FILES engine/input/input.h engine/input/keys.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/engine/input)
# The input limits, which the public file-stream header names.
install(FILES platform/limits.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/platform)
foreach(subsystem ${VEMTRAX_SUBSYSTEMS})
    string(REPLACE "vemtrax_" "" name ${subsystem})
    install(FILES engine/${name}/${name}.h
            DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/engine/${name})
endforeach()
# The GIF decoder's records, which the video header names.
install(FILES engine/video/gif_decoder.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/vemtrax/engine/video)
install(EXPORT VemtraxTargets NAMESPACE Vemtrax:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vemtrax)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/VemtraxConfig.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/VemtraxConfig.cmake
    INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vemtrax)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VemtraxConfigVersion.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/VemtraxConfig.cmake
        ${CMAKE_CURRENT_BINARY_DIR}/VemtraxConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Vemtrax)

# Installed from the web build, the package makes pages: VemtraxWeb.cmake (vemtrax_add_web_game)
# with the page's shell and the bundled fonts, and the static libraries the engine links, each in
# its own prefix as scripts/web/deps.sh made it. Their package files name the build's folders:
# installed, they name their own place (${pcfiledir}), so the package can move.
if(EMSCRIPTEN)
    set(web_dest ${CMAKE_INSTALL_LIBDIR}/cmake/Vemtrax)
    install(FILES ${CMAKE_CURRENT_LIST_DIR}/VemtraxWeb.cmake DESTINATION ${web_dest})
    install(FILES ${VEMTRAX_WEB_FILES}/shell.html DESTINATION ${web_dest}/web)
    install(FILES ${VEMTRAX_WEB_FONTS} DESTINATION ${web_dest}/web/fonts)
    foreach(prefix ${VEMTRAX_WEB_PREFIXES})
        get_filename_component(name ${prefix} NAME)
        install(DIRECTORY ${prefix}/include ${prefix}/lib DESTINATION ${web_dest}/web-deps/${name}
                PATTERN cmake EXCLUDE PATTERN "*.la" EXCLUDE)
        install(CODE "
            file(GLOB pcs \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${web_dest}/web-deps/${name}/lib/pkgconfig/*.pc\")
            foreach(pc \${pcs})
                file(READ \${pc} text)
                string(REPLACE \"${prefix}\" \"\\\${pcfiledir}/../..\" text \"\${text}\")
                file(WRITE \${pc} \"\${text}\")
            endforeach()")
    endforeach()
endif()
