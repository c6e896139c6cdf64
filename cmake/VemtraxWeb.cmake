# The web build (emcmake cmake ...): the libraries come from static builds made for WebAssembly
# by scripts/web/deps.sh, and each program becomes a page (.html, .js, .wasm, .data).
# Included by the engine's top-level CMakeLists.txt and, installed, by VemtraxConfig.cmake, so a
# game outside the tree gets the same page with one call of vemtrax_add_web_game.
#
#   VEMTRAX_WEB_DEPS  the folder holding one install prefix per library (<name>/lib/pkgconfig)
include_guard(GLOBAL)

# Inside the engine's tree the deps are in the build folder; installed, beside this file.
if(NOT DEFINED VEMTRAX_WEB_DEPS)
    if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/web-deps)
        set(VEMTRAX_WEB_DEPS ${CMAKE_CURRENT_LIST_DIR}/web-deps)
    else()
        set(VEMTRAX_WEB_DEPS ${CMAKE_BINARY_DIR}/deps)
    endif()
endif()
set(VEMTRAX_WEB_DEPS ${VEMTRAX_WEB_DEPS} CACHE PATH "Static libraries built for the web (scripts/web/deps.sh)")
set(VEMTRAX_WEB_FILES ${CMAKE_CURRENT_LIST_DIR}/web CACHE INTERNAL "")
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/../scripts/web/shell.html)
    set(VEMTRAX_WEB_FILES ${CMAKE_CURRENT_LIST_DIR}/../scripts/web CACHE INTERNAL "")
endif()

# Only the deps' packages: pkg-config never sees the machine's own (native) libraries, also when
# a later build step reconfigures without emcmake's environment.
file(GLOB _vemtrax_web_pc_dirs LIST_DIRECTORIES true ${VEMTRAX_WEB_DEPS}/*/lib/pkgconfig)
if(NOT _vemtrax_web_pc_dirs)
    message(FATAL_ERROR "No web libraries in ${VEMTRAX_WEB_DEPS}: run scripts/web/deps.sh (make web)")
endif()
list(JOIN _vemtrax_web_pc_dirs ":" _vemtrax_web_pc_path)
set(ENV{PKG_CONFIG_LIBDIR} "${_vemtrax_web_pc_path}")
set(ENV{PKG_CONFIG_PATH} "")
# The toolchain file searches its own sysroot only; the deps are outside it.
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Every prefix, also those without a package file (LAME).
file(GLOB _vemtrax_web_lib_dirs LIST_DIRECTORIES true ${VEMTRAX_WEB_DEPS}/*/lib)
set(VEMTRAX_WEB_PREFIXES)
foreach(dir ${_vemtrax_web_lib_dirs})
    get_filename_component(prefix ${dir}/.. ABSOLUTE)
    list(APPEND VEMTRAX_WEB_PREFIXES ${prefix})
endforeach()
set(VEMTRAX_WEB_PREFIXES ${VEMTRAX_WEB_PREFIXES} CACHE INTERNAL "")
list(APPEND CMAKE_PREFIX_PATH ${VEMTRAX_WEB_PREFIXES})

find_package(PkgConfig REQUIRED)

# No threads on the web: the target stays, empty, so that the native link lines need no branch.
if(NOT TARGET Threads::Threads)
    add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
endif()

# A library of the deps, linked statically: its own dependencies come along (pkg-config --static),
# found in every prefix (libsndfile names LAME without its folder).
list(TRANSFORM VEMTRAX_WEB_PREFIXES PREPEND -L OUTPUT_VARIABLE _vemtrax_web_lib_dirs)
list(TRANSFORM _vemtrax_web_lib_dirs APPEND /lib)
function(vemtrax_web_package prefix module)
    if(TARGET PkgConfig::${prefix})
        return()
    endif()
    pkg_check_modules(${prefix} REQUIRED IMPORTED_TARGET GLOBAL ${module})
    set_property(TARGET PkgConfig::${prefix} APPEND PROPERTY
                 INTERFACE_LINK_OPTIONS ${_vemtrax_web_lib_dirs} ${${prefix}_STATIC_LDFLAGS})
endfunction()
vemtrax_web_package(SDL2 sdl2)
vemtrax_web_package(FREETYPE freetype2)
vemtrax_web_package(ZLIB_PC zlib)
vemtrax_web_package(SNDFILE sndfile)
vemtrax_web_package(VORBISFILE vorbisfile)
vemtrax_web_package(MPG123 libmpg123)

# What the browser has no use for or can't do: OpenGL through libepoxy (WebGL2 headers instead),
# X11, fontconfig (the bundled fonts are looked up by name), ENet (no UDP) and FFmpeg (no AVI
# video). Empty targets, so the link lines stay those of the native build.
foreach(missing EPOXY X11 FONTCONFIG ENET LIBAVFORMAT LIBAVCODEC LIBSWSCALE LIBAVUTIL)
    if(NOT TARGET PkgConfig::${missing})
        add_library(PkgConfig::${missing} INTERFACE IMPORTED GLOBAL)
    endif()
endforeach()

# stb's image reader and writer are headers only (libstb-dev): the engine includes them as
# <stb/...>, from a folder holding just them, never the machine's own /usr/include.
if(EXISTS /usr/include/stb/stb_image.h AND NOT EXISTS ${CMAKE_BINARY_DIR}/web-include/stb)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/web-include)
    file(CREATE_LINK /usr/include/stb ${CMAKE_BINARY_DIR}/web-include/stb SYMBOLIC)
endif()
include_directories(SYSTEM ${CMAKE_BINARY_DIR}/web-include)

# The engine has try/catch: C++ exceptions are caught on the web too (JavaScript-based, which
# works with ASYNCIFY). Every object and the link need the flag.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# emcc's JavaScript optimizer needs Debian's acorn, which a Node not from Debian doesn't look for.
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")

# The fonts a page can bundle (fonts-urw-base35), the faces fontconfig picks natively for the
# names: Courier (the engine's default face), Helvetica (Arial) and Times (Times New Roman), each
# regular, bold, italic and bold italic. VEMTRAX_WEB_FONTS_<family> lists a family's files.
set(_vemtrax_font_dirs ${CMAKE_CURRENT_LIST_DIR}/web/fonts /usr/share/fonts/opentype/urw-base35)
set(VEMTRAX_WEB_FONTS)
foreach(pair Courier:NimbusMonoPS Helvetica:NimbusSans Times:NimbusRoman)
    string(REPLACE ":" ";" pair ${pair})
    list(GET pair 0 name)
    list(GET pair 1 family)
    set(VEMTRAX_WEB_FONTS_${name})
    foreach(style Regular Bold Italic BoldItalic)
        unset(_font CACHE)
        find_file(_font ${family}-${style}.otf PATHS ${_vemtrax_font_dirs}
                  NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
        if(NOT _font)
            message(FATAL_ERROR "${family}-${style}.otf not found: install fonts-urw-base35")
        endif()
        list(APPEND VEMTRAX_WEB_FONTS_${name} ${_font})
        unset(_font CACHE)
    endforeach()
    set(VEMTRAX_WEB_FONTS_${name} ${VEMTRAX_WEB_FONTS_${name}} CACHE INTERNAL "")
    list(APPEND VEMTRAX_WEB_FONTS ${VEMTRAX_WEB_FONTS_${name}})
endforeach()
set(VEMTRAX_WEB_FONTS ${VEMTRAX_WEB_FONTS} CACHE INTERNAL "")

# SDL2's own Emscripten audio calls these two JavaScript library functions from inline JavaScript;
# emcc reads the list from a file (a '$' survives no link command line).
set(_vemtrax_web_library_funcs ${CMAKE_BINARY_DIR}/vemtrax_web_library_funcs.json)
file(CONFIGURE OUTPUT ${_vemtrax_web_library_funcs}
     CONTENT "[\"$autoResumeAudioContext\", \"$dynCall\"]\n" @ONLY)

# vemtrax_add_web_game(<target> [NAME <page name>] [DATA <file or folder>...]
#                      [FONTS <Courier|Helvetica|Times>...])
# Makes the executable <target> a page <page name>.html (default: the target's name) beside its
# .js, .wasm and .data. The DATA files (a folder: its contents) are preloaded; the program finds
# them in its working directory, which is kept in the browser's IndexedDB, so that what it writes
# there (high scores...) survives a reload. FONTS names the font families the game asks for
# (default: Courier, the engine's default face); a name not bundled gets a bundled face.
function(vemtrax_add_web_game target)
    cmake_parse_arguments(arg "" "NAME" "DATA;FONTS" ${ARGN})
    if(NOT arg_FONTS)
        set(arg_FONTS Courier)
    endif()
    if(NOT arg_NAME)
        set(arg_NAME ${target})
    endif()
    if(NOT arg_NAME MATCHES "^[A-Za-z0-9_.-]+$")
        message(FATAL_ERROR "vemtrax_add_web_game: page name '${arg_NAME}' must be letters, digits, _ . -")
    endif()
    set(VEMTRAX_WEB_PROGRAM ${arg_NAME})
    set(shell ${CMAKE_CURRENT_BINARY_DIR}/${arg_NAME}_shell.html)
    configure_file(${VEMTRAX_WEB_FILES}/shell.html ${shell} @ONLY)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_NAME} SUFFIX ".html")
    # The blocking loops yield deep inside calls (a clock read in a busy loop in a window
    # procedure): the unwound stack needs more than ASYNCIFY's default 4 KiB. The page stays as
    # written (minifying it needs a tool Debian's emscripten doesn't bring).
    set(options
        -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sALLOW_MEMORY_GROWTH=1
        -sMAX_WEBGL_VERSION=2 -sMIN_WEBGL_VERSION=2 -lidbfs.js -sENVIRONMENT=web -sMINIFY_HTML=0
        -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${_vemtrax_web_library_funcs}
        "SHELL:--shell-file ${shell}")
    set(depends ${shell})
    foreach(item ${arg_DATA})
        get_filename_component(item ${item} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
        if(IS_DIRECTORY ${item})
            list(APPEND options "SHELL:--preload-file ${item}@/vemtrax/data")
            file(GLOB_RECURSE files ${item}/*)
            list(APPEND depends ${files})
        elseif(EXISTS ${item})
            get_filename_component(name ${item} NAME)
            list(APPEND options "SHELL:--preload-file ${item}@/vemtrax/data/${name}")
            list(APPEND depends ${item})
        else()
            message(FATAL_ERROR "vemtrax_add_web_game(${target}): no file or folder ${item}")
        endif()
    endforeach()
    foreach(family ${arg_FONTS})
        if(NOT DEFINED VEMTRAX_WEB_FONTS_${family})
            message(FATAL_ERROR "vemtrax_add_web_game(${target}): no bundled font family ${family}")
        endif()
        foreach(font ${VEMTRAX_WEB_FONTS_${family}})
            get_filename_component(name ${font} NAME)
            list(APPEND options "SHELL:--preload-file ${font}@/vemtrax/fonts/${name}")
            list(APPEND depends ${font})
        endforeach()
    endforeach()
    target_link_options(${target} PRIVATE ${options})
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${depends})
endfunction()
