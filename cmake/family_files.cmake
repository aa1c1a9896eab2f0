# The families and which files outside adapters/ are a family's own, shared by the build
# (lumora_generic_library) and the structure check (check_family_includes.cmake).
#
# Each family has one folder name, used in every layer outside its module: the update
# library's updatelib/families/<family>/, the port tool's orva/families/<family>/ and the
# simulator's sim/model/<family>/. Every file below such a folder is that family's own.
# A module folder names its family in its own family.cmake (set(LUMORA_FAMILY_NAME <family>)),
# so a new module folder brings its family along: LUMORA_FAMILY_MODULES lists every module
# folder that has one, and LUMORA_FAMILY_NAME_<module> is its family's folder name.
set(LUMORA_FAMILY_MODULES "")
file(GLOB _lumora_family_declarations ${CMAKE_CURRENT_LIST_DIR}/../adapters/module*/family.cmake)
list(SORT _lumora_family_declarations COMPARE NATURAL)
foreach(_declaration IN LISTS _lumora_family_declarations)
  get_filename_component(_module_dir ${_declaration} DIRECTORY)
  get_filename_component(_module ${_module_dir} NAME)
  unset(LUMORA_FAMILY_NAME)
  include(${_declaration})
  if(NOT LUMORA_FAMILY_NAME)
    message(FATAL_ERROR "${_declaration} names no family (set(LUMORA_FAMILY_NAME <family>))")
  endif()
  list(APPEND LUMORA_FAMILY_MODULES ${_module})
  set(LUMORA_FAMILY_NAME_${_module} ${LUMORA_FAMILY_NAME})
endforeach()
unset(LUMORA_FAMILY_NAME)
# The folders that hold one sub-folder per family.
set(LUMORA_FAMILY_FOLDERS updatelib/families orva/families sim/model)

# lumora_family_of_file(<path relative to the tree> <out>): the module whose own file this is,
# or empty for a generic file.
function(lumora_family_of_file rel out)
  set(found "")
  foreach(module IN LISTS LUMORA_FAMILY_MODULES)
    foreach(folder IN LISTS LUMORA_FAMILY_FOLDERS)
      if(rel MATCHES "^${folder}/${LUMORA_FAMILY_NAME_${module}}/")
        set(found ${module})
      endif()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
