# Installs the engine from BINARY_DIR into WORK_DIR, builds the consumer game against it with
# find_package, and runs it once.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BINARY_DIR} --prefix ${WORK_DIR}/prefix
                RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
    message(FATAL_ERROR "install failed: ${result}")
endif()
# A sanitized engine needs the sanitizer runtimes at the game's link too.
set(flags "")
if(SANITIZE)
    set(flags "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build
                        -DCMAKE_PREFIX_PATH=${WORK_DIR}/prefix -DCMAKE_BUILD_TYPE=Release ${flags}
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
execute_process(COMMAND ${WORK_DIR}/build/consumer_game WORKING_DIRECTORY ${WORK_DIR}
                RESULT_VARIABLE result)
if(result)
    message(FATAL_ERROR "the game ended with ${result}")
endif()
