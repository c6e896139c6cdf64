# Compiles every header installed in PREFIX on its own (the project in SOURCE_DIR makes one
# translation unit per header) in WORK_DIR, and names the headers that do not compile.
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G "Unix Makefiles"
                        -DCMAKE_PREFIX_PATH=${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(result)
    message(FATAL_ERROR "configure failed: ${result}")
endif()
# Keep going past a failure, so that every header that does not compile is named.
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR} -j ${cores} -- -k
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result)
    return()
endif()
file(STRINGS ${WORK_DIR}/headers.txt headers)
file(STRINGS ${WORK_DIR}/objects.txt objects)
set(failed "")
foreach(header object IN ZIP_LISTS headers objects)
    if(NOT EXISTS ${object})
        string(APPEND failed "\n  ${header}")
    endif()
endforeach()
message(FATAL_ERROR "installed headers that do not compile on their own:${failed}")
