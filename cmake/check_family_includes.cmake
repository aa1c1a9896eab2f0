# Fails when a generic product file includes a header of a family module. A module's headers
# are every header under adapters/module<N>/ except its public/ folder, which holds the family's
# named constants that any layer may include. Outside adapters/, only a family's own files may
# include its module's other headers: files in the family-operation folders (updatelib/adapters/,
# orva/family/, orva/portopt/) whose names begin with that family's prefix, such as
# updatelib/adapters/vexa_nvm_operations.cpp for module 7. Everything else (the access layer,
# the image library, the adapter list, the update library's generic code, the port tool's
# generic code, the simulator) reaches a family through the module registry.
#   cmake -DSOURCE_DIR=<tree> -P check_family_includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The file-name prefixes of each module's family (the module's and its shared code's).
set(family_prefixes_module0 gemlo tremix)
set(family_prefixes_module3 parvox)
set(family_prefixes_module5 selk)
set(family_prefixes_module7 vexa)
set(family_folders updatelib/adapters orva/family orva/portopt)
set(checked_dirs src updatelib lumora orva sim)

# The ways an include can name a module header -> the module that owns it: its path from the
# module folder ("vexa_i.h", "shared/vexa_nvm.h", "private/vexa_i_nvm.h"), its bare name (the
# module's folders are on its own include paths), and its path from adapters/ or the tree.
# A header elsewhere that shares a bare name (the simulator's model headers) is reached by its
# own path, which is none of these.
file(GLOB_RECURSE module_headers RELATIVE ${SOURCE_DIR}/adapters ${SOURCE_DIR}/adapters/module*/*.h)
foreach(h IN LISTS module_headers)
  if(NOT h MATCHES "^(module[0-9]+)/(.*)$")
    continue()
  endif()
  set(module ${CMAKE_MATCH_1})
  set(inner ${CMAKE_MATCH_2})
  if(inner MATCHES "^public/")
    continue()
  endif()
  get_filename_component(name ${h} NAME)
  foreach(key ${inner} ${name} ${h} adapters/${h})
    string(MAKE_C_IDENTIFIER "${key}" id)
    set(owner_${id} ${module})
  endforeach()
endforeach()

set(offenders "")
foreach(dir IN LISTS checked_dirs)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.c)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    get_filename_component(fname ${f} NAME)
    get_filename_component(fdir ${rel} DIRECTORY)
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
      set(own FALSE)
      if(fdir IN_LIST family_folders)
        foreach(prefix IN LISTS family_prefixes_${module})
          if(fname MATCHES "^${prefix}_")
            set(own TRUE)
          endif()
        endforeach()
      endif()
      if(NOT own)
        list(APPEND offenders "${rel} includes ${included} (${module})")
      endif()
    endforeach()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "A generic file includes a family module's header (reach the family through the "
                      "module registry, or its named constants in adapters/<module>/public/):\n  ${text}")
endif()
message(STATUS "No generic file includes a family module's header")
