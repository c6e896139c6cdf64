# Builds the program in SOURCE_DIR outside the engine's tree against the engine installed in
# PREFIX (find_package through CMAKE_PREFIX_PATH), in WORK_DIR, and runs PROGRAM there once.
# With COPY the sources are copied to WORK_DIR/source first, as a user copies a folder out.
# ENVIRONMENT is a list of NAME=VALUE set for the run.
file(REMOVE_RECURSE ${WORK_DIR})
set(source ${SOURCE_DIR})
if(COPY)
    file(COPY ${SOURCE_DIR}/ DESTINATION ${WORK_DIR}/source)
    set(source ${WORK_DIR}/source)
endif()
# A sanitized engine needs the sanitizer runtimes at the game's link too.
set(flags "")
if(SANITIZE)
    set(flags "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${source} -B ${WORK_DIR}/build
                        -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_BUILD_TYPE=Release ${flags}
                RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "configure failed: ${result}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "build failed: ${result}")
endif()
# Under the sanitizers the leak check is left to the tests, which keep Mesa's driver loaded for
# it; in this outside program the driver unloads first and its leftovers can't be told apart.
if(SANITIZE)
    set(ENV{ASAN_OPTIONS} "detect_leaks=0")
endif()
# A failed check ends the program at once with exit code 1, without a box to wait on.
set(ENV{VEMTRAX_NO_MESSAGE_BOX} 1)
foreach(variable ${ENVIRONMENT})
    string(REGEX MATCH "^([^=]+)=(.*)$" ignored "${variable}")
    set(ENV{${CMAKE_MATCH_1}} "${CMAKE_MATCH_2}")
endforeach()
execute_process(COMMAND ${WORK_DIR}/build/${PROGRAM} WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "${PROGRAM} ended with ${result}")
endif()
