# Fails when a file of the update library includes a header of a folder in a higher tier, or
# when a folder of updatelib/ has no tier (or the table names a folder that is gone). The
# library is three tiers, lowest first; a folder may include its own tier's headers and those
# of the tiers below, never a higher tier's. Where a lower tier must reach a higher one, the
# higher tier installs a hook (a record or function pointer the lower tier declares).
#   cmake -DSOURCE_DIR=<tree> -P check_updatelib_tiers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The tiers, lowest first: the tier's name, then its folders of updatelib/. "families" stands
# for every family's folder below updatelib/families/ (the family update code).
set(updatelib_tiers
    # Files, texts and settings: the tool log, lists, readers and file paths, markup and NVM
    # settings files, console messages, the configuration file, NVM maps, the platform hooks.
    "base      log list readers textfiles messages config nvmmap platform"
    # The device records and what is read and written of one device: options and exit codes,
    # image files, the operation tables and the family code, the image modules, the module
    # steps and their verification, preservation, VPD, matching, inventory and reports, OEM
    # files, recovery-mode operations, key revocation.
    "device    core devices walks images adapters families modules steps preserve vpd match inventory oem recovery revocation"
    # The update run over the device list: backup, rollback, minimum security revision.
    "run       update backup rollback srev")

set(root ${SOURCE_DIR}/updatelib)
set(tier_index 0)
set(table_folders "")
foreach(row IN LISTS updatelib_tiers)
  separate_arguments(words UNIX_COMMAND "${row}")
  list(POP_FRONT words tier_name)
  foreach(folder IN LISTS words)
    if(DEFINED tier_of_${folder})
      message(FATAL_ERROR "updatelib/${folder}/ has two tiers in the table")
    endif()
    set(tier_of_${folder} ${tier_index})
    set(tier_name_of_${folder} ${tier_name})
    list(APPEND table_folders ${folder})
  endforeach()
  math(EXPR tier_index "${tier_index} + 1")
endforeach()

# Every folder has a tier, and every folder of the table is there.
set(problems "")
file(GLOB entries LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${root}/${entry} AND NOT DEFINED tier_of_${entry})
    list(APPEND problems "updatelib/${entry}/ has no tier in the table")
  endif()
endforeach()
foreach(folder IN LISTS table_folders)
  if(NOT IS_DIRECTORY ${root}/${folder})
    list(APPEND problems "the table names updatelib/${folder}/, which does not exist")
  endif()
endforeach()

# The folder of updatelib/ a path below it belongs to (its first component).
function(_updatelib_folder path out)
  file(RELATIVE_PATH rel ${root} ${path})
  string(REGEX REPLACE "/.*" "" folder "${rel}")
  set(${out} ${folder} PARENT_SCOPE)
endfunction()

# An include names an update library header by its path from the including file's folder
# or from updatelib/ (the library's include path); other includes are another layer's.
file(GLOB_RECURSE files ${root}/*.h ${root}/*.cpp ${root}/*.c)
foreach(f IN LISTS files)
  _updatelib_folder(${f} from)
  if(NOT DEFINED tier_of_${from})
    continue()  # reported above
  endif()
  get_filename_component(here ${f} DIRECTORY)
  file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
  file(STRINGS ${f} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  list(TRANSFORM includes REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1")
  foreach(included IN LISTS includes)
    set(target "")
    foreach(candidate ${here}/${included} ${root}/${included})
      if(EXISTS ${candidate})
        get_filename_component(target ${candidate} ABSOLUTE)
        break()
      endif()
    endforeach()
    string(FIND "${target}" "${root}/" at)
    if(NOT at EQUAL 0)
      continue()
    endif()
    _updatelib_folder(${target} to)
    if(DEFINED tier_of_${to} AND tier_of_${to} GREATER tier_of_${from})
      list(APPEND problems "${rel} (${tier_name_of_${from}}) includes ${included} (${tier_name_of_${to}})")
    endif()
  endforeach()
endforeach()

if(problems)
  string(REPLACE ";" "\n  " text "${problems}")
  message(FATAL_ERROR "The update library's tiers are broken (a lower tier reaches a higher one through a hook "
                      "the higher tier installs, never by including its header; the table is in "
                      "cmake/check_updatelib_tiers.cmake):\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "None of the update library's ${count} files includes a higher tier's header")
