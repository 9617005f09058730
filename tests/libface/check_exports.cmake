# Lists the defined dynamic symbols of LIBRARY with NM and fails unless they
# are exactly the exported abi* functions, each under the version node NODE,
# and the node itself.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND names ${name})
endforeach()
list(SORT names)
set(expected ${NODE})
foreach(name abiClose abiOpen abiQueryKind abiResultsFree abiResultsNext abiResultsNextBatch abiResultsStatus
        abiSearch abiSearchCollect abiTrigrams abiVersion)
  list(APPEND expected ${name}@@${NODE})
endforeach()
list(SORT expected)
if(NOT names STREQUAL expected)
  message(FATAL_ERROR "libprask.so defines:\n${listing}\nexpected exactly: ${expected}")
endif()
