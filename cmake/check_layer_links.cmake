# Fails when a library reaches, through its link dependencies, a library of a layer above it
# (layers point one way), when a generic library (access layer, console, adapter list, image
# library, the console's device screens) reaches a family module or the registry of modules, or when the OS layer and the
# base alone do not link because the OS layer calls something above it.
#   cmake -DLINK_GRAPH=<file> -DBINARY_DIR=<build folder> -DLINK_PROBE=<target> -P check_layer_links.cmake
# LINK_GRAPH holds one line per library, "<library>: <direct dependency>,...", written at
# configure time with $<LINK_ONLY:...> unwrapped (tests/CMakeLists.txt). LINK_PROBE is a
# program linked with the whole OS-layer library and the base only.
cmake_minimum_required(VERSION 3.25)
foreach(var LINK_GRAPH BINARY_DIR LINK_PROBE)
  if(NOT ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

# The libraries each library must not reach: every layer above it.
set(above_korbase esxin hostsim_core kor pim brun pim_device_screens module7 zor updatelib orvalib lumoralib adapter_common)
set(above_hostsim_core esxin kor pim brun pim_device_screens module7 zor updatelib orvalib lumoralib adapter_common)
set(above_esxin kor pim brun pim_device_screens module7 zor updatelib orvalib lumoralib adapter_common)
set(above_kor pim brun pim_device_screens module7 zor updatelib orvalib lumoralib adapter_common)
set(above_pim brun pim_device_screens zor updatelib orvalib lumoralib adapter_common)
set(above_brun pim_device_screens zor updatelib orvalib lumoralib adapter_common)
set(above_pim_device_screens zor updatelib orvalib lumoralib adapter_common)
set(above_zor updatelib orvalib lumoralib adapter_common)
set(above_adapter_common zor updatelib orvalib lumoralib)
set(checked korbase hostsim_core esxin kor pim brun pim_device_screens zor adapter_common)
# Every family module (module<N>) and the registry that links them all sit above these (the
# modules' shared pieces, adapter_common, among them).
set(family_free korbase hostsim_core esxin kor pim brun pim_device_screens zor adapter_common)

file(STRINGS ${LINK_GRAPH} lines)
set(known "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^:]+): (.*)$")
    string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" id)
    string(REPLACE "," ";" deps_${id} "${CMAKE_MATCH_2}")
    list(APPEND known ${CMAKE_MATCH_1})
  endif()
endforeach()

set(faults "")
foreach(library IN LISTS checked)
  if(NOT library IN_LIST known)
    list(APPEND faults "${library} is missing from the link graph")
    continue()
  endif()
  # Breadth-first walk; path_<id> is the chain that first reached a library.
  string(MAKE_C_IDENTIFIER "${library}" id)
  set(path_${id} "${library}")
  set(queue ${library})
  set(seen ${library})
  while(queue)
    list(POP_FRONT queue current)
    string(MAKE_C_IDENTIFIER "${current}" cid)
    foreach(dep IN LISTS deps_${cid})
      if(dep IN_LIST seen)
        continue()
      endif()
      list(APPEND seen ${dep})
      string(MAKE_C_IDENTIFIER "${dep}" did)
      set(path_${did} "${path_${cid}} -> ${dep}")
      if(dep IN_LIST above_${library}
         OR (library IN_LIST family_free AND dep MATCHES "^(module[0-9]+|adapter_registry)$"))
        list(APPEND faults "${library} reaches ${dep} (${path_${did}})")
      endif()
      list(APPEND queue ${dep})
    endforeach()
  endwhile()
  foreach(dep IN LISTS seen)
    string(MAKE_C_IDENTIFIER "${dep}" did)
    unset(path_${did})
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "A library links a layer above it:\n  ${text}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${LINK_PROBE}
                RESULT_VARIABLE built OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT built EQUAL 0)
  message(FATAL_ERROR "The OS layer and the base do not link on their own:\n${output}")
endif()
message(STATUS "No library links a layer above it; the OS layer and the base link on their own")
