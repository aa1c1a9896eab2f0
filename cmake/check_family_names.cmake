# Fails when a generic product or simulator file names a family instead of asking it: a family
# or module prefix in an identifier (vexa_, _KorSelk..., parvox::), a module id constant
# (KOR_MODULE_GIGABIT, ...), a MAC type written as a number, a PCI device id compared or
# listed, or a family compared with its name (family == "100g"). Generic code asks the family's MAC-type facts or family facts (kor_mac_type_facts.h)
# or a service the module registers. A family's own files (cmake/family_files.cmake) and the
# modules under adapters/ may name it. Comments and the texts in string literals (console and
# debug texts) are not looked at.
#
# The files listed in family_names_pending.txt are known to still name a family: each must
# offend (a listed file that no longer does fails the check, so the list cannot go stale), and
# the list shrinks to empty as they are cleaned.
#   cmake -DSOURCE_DIR=<tree> [-DPENDING=<list>] -P check_family_names.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
if(NOT PENDING)
  set(PENDING ${CMAKE_CURRENT_LIST_DIR}/family_names_pending.txt)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/family_files.cmake)
set(checked_dirs src updatelib lumora orva sim)
# The simulator's one list of family models names every family, as adapters/registry/ does.
set(registry_folder sim/registry)

# The family and module prefixes, in lower case (the text is lowered before the match): each
# family's folder name and the prefixes of its module's file names (tremix_, gemlo_, ...).
set(prefixes "")
foreach(module IN LISTS LUMORA_FAMILY_MODULES)
  list(APPEND prefixes ${LUMORA_FAMILY_NAME_${module}})
  file(GLOB_RECURSE module_files ${SOURCE_DIR}/adapters/${module}/*.h ${SOURCE_DIR}/adapters/${module}/*.cpp)
  foreach(f IN LISTS module_files)
    get_filename_component(name ${f} NAME)
    if(name MATCHES "^([a-z]+)_")
      list(APPEND prefixes ${CMAKE_MATCH_1})
    endif()
  endforeach()
endforeach()
list(REMOVE_DUPLICATES prefixes)
list(JOIN prefixes "|" prefix_alternatives)
# A MAC type with a family's module id in its upper half (0x30001, 0x50003, 0x70002, ...).
set(module_digits "")
foreach(module IN LISTS LUMORA_FAMILY_MODULES)
  string(REGEX REPLACE "^module" "" digit ${module})
  if(NOT digit STREQUAL "0")
    string(APPEND module_digits ${digit})
  endif()
endforeach()
set(mac_type_pattern "0[xX][${module_digits}]00(0[1-9A-Fa-f]|[1-6][0-9A-Fa-f])")
set(hex_digit "[0-9A-Fa-f]")
# A device id compared with a literal, or a list of device ids.
set(hex4 "0[xX][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]")
set(device_id_pattern
    "[Dd]evice(Id|ID|_id)?[ \t]*[!=]=[ \t]*${hex4}|${hex4}[ \t]*[!=]=[ \t]*[A-Za-z_.>-]*[Dd]evice(Id|ID|_id)|[Dd]evice[A-Za-z_]*(Ids|IDS|_ids)[ \t]*\\[[^]]*\\][ \t]*=[ \t]*{[ \t\n]*${hex4}")

# family_names_finding(<findings list> <what> <matches...>): adds "what (first matches)" to the
# findings when there are matches; the text is one line.
function(family_names_finding findings what)
  set(matches ${ARGN})
  if(NOT matches)
    return()
  endif()
  list(REMOVE_DUPLICATES matches)
  list(SUBLIST matches 0 3 matches)
  list(JOIN matches ", " text)
  string(REGEX REPLACE "[ \t\n]+" " " text "${text}")
  set(${findings} ${${findings}} "${what} (${text})" PARENT_SCOPE)
endfunction()

# family_names_offences(<file> <out>): what the file names, one text per finding.
function(family_names_offences file out)
  file(READ ${file} text)
  set(found "")
  # A family told by its name (the simulator's family keys: "gigabit", "100g", ...).
  string(REGEX MATCHALL "[Ff]amily(\\(\\))?[ \t]*[!=]=[ \t]*\"[^\"\n]*\"" keys "${text}")
  family_names_finding(found "family keys" ${keys})
  # Drop string and character literals and comments: they may say a family's name.
  string(REGEX REPLACE "\\\\." "" text "${text}")
  string(REGEX REPLACE "\"[^\"\n]*\"" "\"\"" text "${text}")
  string(REGEX REPLACE "//[^\n]*" "" text "${text}")
  string(REGEX REPLACE "/\\*([^*]|\\*+[^*/])*\\*+/" "" text "${text}")
  string(REGEX REPLACE "'[^'\n]*'" "''" text "${text}")
  # Include lines are the business of check_family_includes.cmake.
  string(REGEX REPLACE "#[ \t]*include[^\n]*" "" text "${text}")
  string(TOLOWER "${text}" lowered)
  string(REGEX MATCHALL "[a-z0-9_:]*(${prefix_alternatives})[a-z0-9_]*" names "${lowered}")
  family_names_finding(found "family names" ${names})
  string(REGEX MATCHALL "KOR_MODULE_(GIGABIT|10G|40G|100G)" ids "${text}")
  family_names_finding(found "module ids" ${ids})
  # A MAC type compared with a plain number (the gigabit family's types are small numbers), or
  # written with its module id (a longer number, 0x300010, is none).
  string(REGEX MATCHALL "[Mm]ac[Tt]ype[A-Za-z]*(\\)|\\([^()]*\\))?[ \t]*(==|!=|<=|>=)[ \t]*[0-9][0-9A-Fa-fxX]*|[0-9][0-9A-Fa-fxX]*[ \t]*(==|!=|<=|>=)[ \t]*[A-Za-z_.>-]*[Mm]ac[Tt]ype"
         compared "${text}")
  string(REGEX MATCHALL "${mac_type_pattern}${hex_digit}*" numbers "${text}")
  set(macs "")
  foreach(match IN LISTS compared)
    # 0 is no MAC type, 0xFFFFFFFF the largest.
    if(NOT match MATCHES "(==|!=|<=|>=)[ \t]*0[ \t]*$" AND NOT match MATCHES "^0[ \t]*(==|!=)" AND NOT match
                                                                                                     MATCHES "[Ff][Ff][Ff][Ff]")
      list(APPEND macs "${match}")
    endif()
  endforeach()
  foreach(number IN LISTS numbers)
    string(LENGTH "${number}" length)
    if(length EQUAL 7)
      list(APPEND macs ${number})
    endif()
  endforeach()
  family_names_finding(found "MAC types" ${macs})
  string(REGEX MATCHALL "${device_id_pattern}" matches "${text}")
  # 0xFFFF (any device, or none read) and 0x0000 are no device's id.
  set(devices "")
  foreach(match IN LISTS matches)
    if(NOT match MATCHES "0[xX]([Ff][Ff][Ff][Ff]|0000)")
      list(APPEND devices "${match}")
    endif()
  endforeach()
  family_names_finding(found "device ids" ${devices})
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# The pending list: one path from the tree a line; '#' starts a comment.
set(pending "")
if(EXISTS ${PENDING})
  file(STRINGS ${PENDING} lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      list(APPEND pending ${line})
    endif()
  endforeach()
endif()

set(offenders "")
set(still_pending "")
foreach(dir IN LISTS checked_dirs)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${dir}/*.h ${SOURCE_DIR}/${dir}/*.cpp ${SOURCE_DIR}/${dir}/*.c)
  foreach(f IN LISTS files)
    file(RELATIVE_PATH rel ${SOURCE_DIR} ${f})
    lumora_family_of_file(${rel} own_module)
    if(own_module OR rel MATCHES "^${registry_folder}/")
      continue()
    endif()
    family_names_offences(${f} found)
    if(NOT found)
      continue()
    endif()
    if(rel IN_LIST pending)
      list(APPEND still_pending ${rel})
    else()
      list(JOIN found " | " found)
      list(APPEND offenders "${rel}: ${found}")
    endif()
  endforeach()
endforeach()

set(stale "")
foreach(rel IN LISTS pending)
  if(NOT rel IN_LIST still_pending)
    list(APPEND stale ${rel})
  endif()
endforeach()

if(offenders OR stale)
  set(text "")
  if(offenders)
    list(JOIN offenders "\n  " list)
    string(APPEND text "A generic file names a family (ask the family's facts, kor_mac_type_facts.h, or a "
                       "service its module registers):\n  ${list}\n")
  endif()
  if(stale)
    list(JOIN stale "\n  " list)
    string(APPEND text "Listed in ${PENDING} but no longer naming a family (take it off the list):\n  ${list}\n")
  endif()
  message(FATAL_ERROR "${text}")
endif()
list(LENGTH still_pending count)
message(STATUS "No generic file names a family (${count} listed as pending)")
