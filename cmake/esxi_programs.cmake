# The programs for a real ESXi host, linked in the simulated build from what that build already
# made. The libraries above the OS layer compile the same for both hosts; only the OS layer's
# host part differs. So the real-host OS layer (esxin_esxi) is the simulated build's OS-layer
# objects without seam/sim/, plus the real host's seam (esxin_seam_esxi, compiled by
# src/esxin/library for this purpose), and each program is the simulated program's own objects
# linked with the library files of its link closure, the OS layer replaced by esxin_esxi. The
# files are linked as files, not as targets, so that the simulated OS layer's link to sim/
# does not come along; any other way sim/ is reached is linked as it stands, and
# structure.esxi_build (cmake/check_esxi_build.cmake) finds it in the program.
#
#   lumora_esxi_program(NAME FROM)   NAME: the real-host program of the simulated program FROM

if(NOT TARGET esxin_seam_esxi)
  message(FATAL_ERROR "esxi_programs.cmake needs the real host's seam objects (esxin_seam_esxi)")
endif()

add_library(esxin_esxi STATIC $<FILTER:$<TARGET_OBJECTS:esxin>,EXCLUDE,/seam/sim/> $<TARGET_OBJECTS:esxin_seam_esxi>)
set_target_properties(esxin_esxi PROPERTIES LINKER_LANGUAGE CXX)
add_dependencies(esxin_esxi esxin esxin_seam_esxi)

# The link items of FROM's closure: library files, imported targets and plain system libraries.
function(_lumora_esxi_link_items from out_items out_targets)
  get_target_property(queue ${from} LINK_LIBRARIES)
  set(seen "")
  set(items "")
  set(built "")
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:([^>]*)>$" "\\1" item "${item}")
    if(NOT item OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${item})
    if(NOT TARGET ${item})
      # rt, dl, a flag; a package target imported in another folder (such as sim/'s JSON
      # headers) cannot be named here, and what it links comes with the library that uses it.
      if(NOT item MATCHES "::")
        list(APPEND items ${item})
      endif()
      continue()
    endif()
    get_target_property(imported ${item} IMPORTED)
    if(imported)
      list(APPEND items ${item})  # Threads::Threads and the like bring only their own
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    set(deps "")
    foreach(prop LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(more ${item} ${prop})
      if(more)
        list(APPEND deps ${more})
      endif()
    endforeach()
    if(item STREQUAL "esxin")
      # The real host's OS layer: what the simulated one links, without sim/, and the
      # loader of the host's management library.
      set(kept "")
      foreach(dep IN LISTS deps)
        set(from_sim OFF)
        if(TARGET ${dep})
          get_target_property(dir ${dep} SOURCE_DIR)
          if(dir MATCHES "^${PROJECT_SOURCE_DIR}/sim(/|$)")
            set(from_sim ON)
          endif()
        endif()
        if(NOT from_sim)
          list(APPEND kept ${dep})
        endif()
      endforeach()
      set(deps ${kept} ${CMAKE_DL_LIBS})
      set(item esxin_esxi)
      set(type STATIC_LIBRARY)
    endif()
    if(type STREQUAL "STATIC_LIBRARY")
      list(APPEND items $<TARGET_FILE:${item}>)
      list(APPEND built ${item})
    endif()
    list(APPEND queue ${deps})
  endwhile()
  set(${out_items} ${items} PARENT_SCOPE)
  set(${out_targets} ${built} PARENT_SCOPE)
endfunction()

function(lumora_esxi_program name from)
  _lumora_esxi_link_items(${from} items targets)
  add_executable(${name} $<TARGET_OBJECTS:${from}>)
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  # The archives in one group: the order of the closure is not a link order.
  target_link_libraries(${name} PRIVATE "-Wl,--start-group" ${items} "-Wl,--end-group")
  add_dependencies(${name} ${from} ${targets})
endfunction()
