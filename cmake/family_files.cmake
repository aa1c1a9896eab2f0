# The families and which files outside adapters/ are a family's own, shared by the build
# (lumora_generic_library) and the structure check (check_family_includes.cmake).
#
# Each family has one folder name, used in every layer outside its module: the update
# library's updatelib/families/<family>/, the port tool's orva/families/<family>/ and the
# simulator's sim/model/<family>/. Every file below such a folder is that family's own.
set(LUMORA_FAMILY_MODULES module0 module3 module5 module7)
set(LUMORA_FAMILY_NAME_module0 vosk)
set(LUMORA_FAMILY_NAME_module3 parvox)
set(LUMORA_FAMILY_NAME_module5 selk)
set(LUMORA_FAMILY_NAME_module7 vexa)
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
