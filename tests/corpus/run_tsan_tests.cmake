# Configures (once) a ThreadSanitizer build tree, builds the concurrency
# tests of one folder in it (TEST_FOLDER and TEST_TARGET, the corpus tests by
# default) and runs them; any race report fails the test.
# -O1 with line tables keeps the build short and the reports readable.
if(NOT DEFINED TEST_FOLDER)
  set(TEST_FOLDER corpus)
  set(TEST_TARGET corpus_tsan_tests)
endif()
foreach(step configure build run)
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
    set(ENV{TSAN_OPTIONS} "halt_on_error=1 second_deadlock_stack=1")
    set(command ${BINARY_DIR}/tests/${TEST_FOLDER}/${TEST_TARGET})
  endif()
  execute_process(COMMAND ${command} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "TSan ${step} failed (${status}):\n${out}")
  endif()
endforeach()
message(STATUS "${TEST_FOLDER} concurrency tests pass under ThreadSanitizer")
