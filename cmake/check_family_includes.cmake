# Fails when a generic product or simulator file includes a header of a family module. A
# module's headers are every header under adapters/module<N>/, its public/ folder (the family's
# named MAC types) included, and the headers of its family's folders in the update library and
# the port tool. Outside adapters/, only a family's own files may include its
# module's headers (cmake/family_files.cmake): the files below the family's folder of each layer
# (updatelib/families/vexa/, orva/families/vexa/, sim/model/vexa/ for module 7). Everything else
# (the access layer, the image library, the adapter list, the update library's generic code, the
# port tool's generic code, the rest of the simulator) reaches a family through the module
# registry and the MAC-type facts the families register.
#   cmake -DSOURCE_DIR=<tree> -P check_family_includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/family_files.cmake)
# adapters/common/ holds what the modules share; it names no family either.
set(checked_dirs src adapters/common updatelib lumora orva sim)

# The ways an include can name a module header -> the module that owns it: its path from the
# module folder ("vexa_i.h", "shared/vexa_nvm.h", "public/vexa_mac_types.h"), its bare name
# (the module's folders are on its own include paths), and its path from adapters/ or the
# tree. A header elsewhere that shares a bare name (the simulator's model headers) is reached
# by its own path, which is none of these.
file(GLOB_RECURSE module_headers RELATIVE ${SOURCE_DIR}/adapters ${SOURCE_DIR}/adapters/module*/*.h)
foreach(h IN LISTS module_headers)
  if(NOT h MATCHES "^(module[0-9]+)/(.*)$")
    continue()
  endif()
  set(module ${CMAKE_MATCH_1})
  set(inner ${CMAKE_MATCH_2})
  get_filename_component(name ${h} NAME)
  foreach(key ${inner} ${name} ${h} adapters/${h})
    string(MAKE_C_IDENTIFIER "${key}" id)
    set(owner_${id} ${module})
  endforeach()
endforeach()

# A family's own headers in the update library and the port tool (updatelib/families/<family>/,
# orva/families/<family>/) are that family's too, reached by their path from the layer's root
# ("families/vexa/vem_vexa_operations.h").
foreach(module IN LISTS LUMORA_FAMILY_MODULES)
  set(family ${LUMORA_FAMILY_NAME_${module}})
  foreach(layer updatelib orva)
    file(GLOB_RECURSE family_headers RELATIVE ${SOURCE_DIR}/${layer} ${SOURCE_DIR}/${layer}/families/${family}/*.h)
    foreach(h IN LISTS family_headers)
      string(MAKE_C_IDENTIFIER "${h}" id)
      set(owner_${id} ${module})
    endforeach()
  endforeach()
endforeach()

set(offenders "")
foreach(dir IN LISTS checked_dirs)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.c)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    lumora_family_of_file(${rel} own_module)
    file(STRINGS ${f} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "\"([^\"]+)\"")
        continue()
      endif()
      set(included ${CMAKE_MATCH_1})
      string(MAKE_C_IDENTIFIER "${included}" id)
      if(NOT DEFINED owner_${id})
        continue()
      endif()
      set(module ${owner_${id}})
      if(NOT own_module STREQUAL module)
        list(APPEND offenders "${rel} includes ${included} (${module})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "A generic file includes a family module's header (reach the family through the "
                      "module registry and the MAC-type facts, kor_mac_type_facts.h):\n  ${text}")
endif()
message(STATUS "No generic file includes a family module's header")
