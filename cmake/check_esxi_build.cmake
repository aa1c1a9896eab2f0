# Checks the programs for a real ESXi host that the simulated build links from its own
# libraries and the real host's seam (cmake/esxi_programs.cmake): each must have been built
# and hold no code of the simulated host. Then configures (without building) a real-host
# tree, LUMORA_HOST=esxi, so that the build description of the real host stays valid.
#   cmake -DPROGRAMS=<program|...> -DNM=<nm>
#         [-DSOURCE_DIR=<tree> -DBINARY_DIR=<folder> -DCXX=<compiler> -DC=<compiler>]
#         -P check_esxi_build.cmake
foreach(var PROGRAMS NM)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()
string(REPLACE "|" ";" PROGRAMS "${PROGRAMS}")
foreach(binary IN LISTS PROGRAMS)
  get_filename_component(program ${binary} NAME)
  if(NOT EXISTS ${binary})
    message(FATAL_ERROR "${program} was not built (${binary})")
  endif()
  execute_process(COMMAND ${NM} -C ${binary} OUTPUT_VARIABLE symbols RESULT_VARIABLE listed)
  if(NOT listed EQUAL 0)
    message(FATAL_ERROR "nm failed on ${binary}")
  endif()
  string(REGEX MATCHALL "[^\n]*hostsim[^\n]*" simulated "${symbols}")
  if(simulated)
    list(LENGTH simulated count)
    list(GET simulated 0 first)
    message(FATAL_ERROR "${program}, built for a real host, holds ${count} symbols of the simulated host, e.g. ${first}")
  endif()
  message(STATUS "${program}: built for a real host, no code of the simulated host")
endforeach()

if(SOURCE_DIR AND BINARY_DIR)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR} -G Ninja -DLUMORA_HOST=esxi -DLUMORA_TESTS=OFF
            -DLUMORA_WERROR=ON -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_C_COMPILER=${C}
    RESULT_VARIABLE configured OUTPUT_QUIET)
  if(NOT configured EQUAL 0)
    message(FATAL_ERROR "The esxi configuration failed")
  endif()
  message(STATUS "The real-host build configures")
endif()
