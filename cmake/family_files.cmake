# The families and which files outside adapters/ are a family's own, shared by the build
# (lumora_generic_library) and the structure check (check_family_includes.cmake).
#
# The file-name prefixes of each module's family (the module's and its shared code's).
set(LUMORA_FAMILY_MODULES module0 module3 module5 module7)
set(LUMORA_FAMILY_PREFIXES_module0 gemlo tremix)
set(LUMORA_FAMILY_PREFIXES_module3 parvox)
set(LUMORA_FAMILY_PREFIXES_module5 selk)
set(LUMORA_FAMILY_PREFIXES_module7 vexa)
# The family-operation folders of the generic libraries: a file there whose name begins with a
# family's prefix is that family's own (updatelib/adapters/vexa_nvm_operations.cpp).
set(LUMORA_FAMILY_FOLDERS updatelib/adapters orva/family orva/portopt)
# The simulator's model folder of each family (sim/model/<prefix>/) is the family's own too.
set(LUMORA_FAMILY_SIM_MODELS sim/model)

# lumora_family_of_file(<path relative to the tree> <out>): the module whose own file this is,
# or empty for a generic file.
function(lumora_family_of_file rel out)
  set(found "")
  get_filename_component(fname ${rel} NAME)
  get_filename_component(fdir ${rel} DIRECTORY)
  foreach(module IN LISTS LUMORA_FAMILY_MODULES)
    foreach(prefix IN LISTS LUMORA_FAMILY_PREFIXES_${module})
      if(fdir IN_LIST LUMORA_FAMILY_FOLDERS AND fname MATCHES "^${prefix}_")
        set(found ${module})
      endif()
      foreach(models IN LISTS LUMORA_FAMILY_SIM_MODELS)
        if(rel MATCHES "^${models}/${prefix}/")
          set(found ${module})
        endif()
      endforeach()
    endforeach()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()
