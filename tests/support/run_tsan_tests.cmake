# Configures (once) the ThreadSanitizer build tree, builds TEST_TARGET (one
# program or a list) in it and, unless BUILD_ONLY, runs the program from
# tests/TEST_FOLDER; any report but those tsan_suppressions.txt suppresses
# fails the test.
# -O1 with line tables keeps the build short and the reports readable.
set(steps configure build run)
if(BUILD_ONLY)
  set(steps configure build)
endif()
foreach(step IN LISTS steps)
  if(step STREQUAL "configure")
    if(EXISTS ${BINARY_DIR}/CMakeCache.txt)
      continue()
    endif()
    set(command ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G ${GENERATOR}
                -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
                "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -g1"
                -DPRASK_TSAN=ON -DPRASK_SANITIZE=OFF)
  elseif(step STREQUAL "build")
    set(command ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${TEST_TARGET})
  else()
    set(ENV{TSAN_OPTIONS}
        "halt_on_error=1 second_deadlock_stack=1 suppressions=${CMAKE_CURRENT_LIST_DIR}/tsan_suppressions.txt")
    set(command ${BINARY_DIR}/tests/${TEST_FOLDER}/${TEST_TARGET})
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "TSan ${step} failed (${status}):\n${out}")
  endif()
endforeach()
if(NOT BUILD_ONLY)
  message(STATUS "${TEST_FOLDER} concurrency tests pass under ThreadSanitizer")
endif()
