# Shared build rules: warnings, sanitizers and the one-library-per-layer helper.

# Warnings are errors in the presets (LUMORA_WERROR=ON there); a plain configure only warns,
# so that a compiler's false positive in its own headers cannot break a user's build.
option(LUMORA_WERROR "Treat warnings in project code as errors" OFF)
set(LUMORA_WARNINGS -Wall -Wextra)
if(LUMORA_WERROR)
  list(APPEND LUMORA_WARNINGS -Werror)
  # g++ 12 reports overlapping copies inside std::string at -O3 that cannot happen.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND LUMORA_WARNINGS -Wno-error=restrict)
  endif()
endif()

if(LUMORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
# Disk: a clean build of both configurations links dozens of test and fuzz programs against
# every library. The libraries put each function and datum in a section of their own and the
# linker drops what nothing reaches (test sources keep whole sections: the test framework
# references all they hold, and a section per function would only grow their objects); debug
# sections are stored compressed; the test, fuzz, benchmark and simulator programs are linked
# position-dependent (lumora_helper_programs_not_pie), which spares them the dynamic relocations
# of every address they hold. The two product programs stay position-independent.
set(LUMORA_LIBRARY_SECTIONS -ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)
# The linker: lld where it is installed (scripts/install_packages.sh installs it), which links
# the test programs in a fraction of the default linker's time; the default linker otherwise.
option(LUMORA_LLD "Link with lld when the compiler can" ON)
if(LUMORA_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld LUMORA_HAVE_LLD)
  if(LUMORA_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-gz=zlib LUMORA_HAVE_COMPRESSED_DEBUG)
if(LUMORA_HAVE_COMPRESSED_DEBUG)
  add_compile_options(-gz=zlib)
  add_link_options(-gz=zlib)
endif()
if(LUMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LUMORA_FUZZ needs clang")
  endif()
  # Coverage instrumentation for the product libraries the fuzz targets fuzz (lumora_library)
  # and the fuzz targets themselves. The simulated host and the test programs go without: no
  # fuzz target steers them, and the counters and comparison hooks only slow the sanitizer
  # build's tests down and its compiles.
  set(LUMORA_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
endif()
# The test programs and the simulated host are debugged far less than the product, and their
# full debug info costs up to a fifth of their compile time: they keep line tables (backtraces,
# sanitizer reports and breakpoints by line work). Configure with -DLUMORA_AUX_DEBUG_INFO=-g to
# step through them with every variable.
set(LUMORA_AUX_DEBUG_INFO "-g1" CACHE STRING "Debug info of the test programs and the simulated host")
add_compile_definitions(_GNU_SOURCE)
if(LUMORA_TRACK_ALLOCATIONS)
  add_compile_definitions(KOR_TRACK_ALLOCATIONS=1)
endif()

# lumora_library(NAME DIR [EXCLUDE regex...])
# One static library per layer: every .cpp/.c below DIR, except files named main.cpp.
# The folder itself is the library's public include root.
function(lumora_library NAME DIR)
  cmake_parse_arguments(LL "" "" "EXCLUDE;DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${DIR}/*.cpp ${DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  foreach(rx IN LISTS LL_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${rx}")
  endforeach()
  if(NOT srcs)
    # A layer whose first sources have not landed yet still links.
    set(stub ${CMAKE_CURRENT_BINARY_DIR}/${NAME}_empty.cpp)
    file(WRITE ${stub} "")
    set(srcs ${stub})
  endif()
  add_library(${NAME} STATIC ${srcs})
  target_include_directories(${NAME} PUBLIC ${DIR})
  target_compile_options(${NAME} PRIVATE ${LUMORA_WARNINGS} ${LUMORA_LIBRARY_SECTIONS})
  if(DIR MATCHES "^${PROJECT_SOURCE_DIR}/sim(/|$)")
    target_compile_options(${NAME} PRIVATE ${LUMORA_AUX_DEBUG_INFO})
  else()
    target_compile_options(${NAME} PRIVATE ${LUMORA_FUZZ_COVERAGE})
  endif()
  if(LL_DEPENDS)
    target_link_libraries(${NAME} PUBLIC ${LL_DEPENDS})
  endif()
endfunction()

# lumora_unity_groups(TARGET GROUPS)
# Compiles the target's files in GROUPS groups (a unity build: one translation unit includes
# several files), so that the headers and templates the files share are parsed and instantiated
# once per group. A file's group follows from its path alone (a hash), so adding a file moves no
# other. Names a file keeps to itself (an anonymous namespace, static, a macro) must therefore
# differ from those of the other files in its group; a file whose names clash is marked
# SKIP_UNITY_BUILD_INCLUSION (with the reason) and compiled on its own, or its names are made
# distinct. Files with source properties of their own (include folders) are compiled on their
# own too.
function(lumora_unity_groups TARGET GROUPS)
  get_target_property(srcs ${TARGET} SOURCES)
  get_target_property(dir ${TARGET} SOURCE_DIR)
  foreach(src IN LISTS srcs)
    if(NOT src MATCHES "\\.(c|cpp)$")
      continue()
    endif()
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${dir})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    string(MD5 hash ${rel})
    string(SUBSTRING ${hash} 0 6 hash)
    math(EXPR group "0x${hash} % ${GROUPS}")
    set_source_files_properties(${src} TARGET_DIRECTORY ${TARGET} PROPERTIES UNITY_GROUP group${group})
  endforeach()
  set_target_properties(${TARGET} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# lumora_generic_library(TARGET)
# Marks a library or program of generic code: the families' named constants (family_constants)
# are not on its include path, so the compiler refuses a family's header in it. The family's
# own files among its sources (cmake/family_files.cmake) get their module's public/ folder.
include(${CMAKE_CURRENT_LIST_DIR}/family_files.cmake)
function(lumora_generic_library TARGET)
  set_target_properties(${TARGET} PROPERTIES LUMORA_GENERIC_CODE ON)
  get_target_property(srcs ${TARGET} SOURCES)
  get_target_property(dir ${TARGET} SOURCE_DIR)
  foreach(src IN LISTS srcs)
    if(NOT IS_ABSOLUTE ${src})
      set(src ${dir}/${src})
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    lumora_family_of_file(${rel} module)
    if(module)
      set_property(SOURCE ${src} TARGET_DIRECTORY ${TARGET} APPEND PROPERTY INCLUDE_DIRECTORIES
                   ${PROJECT_SOURCE_DIR}/adapters/${module}/public)
    endif()
  endforeach()
endfunction()

# Test programs. Their own code is set-up and checks, so it is compiled without optimisation
# (the code under test keeps the build's level: optimising the checks costs most of a test
# file's compile time and finds nothing). Most of a test file's compile time is the headers and
# the templates every test file uses (the test framework, the JSON records of the simulated
# host, the standard containers), so:
# - those headers are precompiled once for all test programs (lumora_test_pch), not per program;
# - the files of a program are compiled in groups (a unity build: one translation unit includes
#   several test files), so that the shared templates are instantiated once per group. A file's
#   group follows from its name alone (a hash), so adding a file never moves the others. Names a
#   test file keeps to itself (an anonymous namespace, static) must therefore differ from those
#   of the other files in its group (the support files are compiled one by one); a file whose
#   names clash is listed in LUMORA_TEST_OWN_UNITS (path below tests/) and compiled on its own,
#   or its names are made distinct. A unit test program has LUMORA_TEST_GROUPS groups; an
#   end-to-end program's files are grouped by the same rule in E2E_GROUPS groups (one unless
#   lumora_test_target(TARGET E2E_GROUPS n) gives more).
set(LUMORA_TEST_PRECOMPILED_HEADERS
    <gtest/gtest.h> <nlohmann/json.hpp> <algorithm> <cstdint> <cstdio> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <set> <sstream> <string> <vector>)
set(LUMORA_TEST_GROUPS 8)
set(LUMORA_TEST_OWN_UNITS
    unit/module7/test_vexa_bringup_fault_sweeps.cpp
    unit/module7/test_vexa_mac_read_sweep.cpp
    unit/module7/test_vexa_id_eeprom.cpp
    unit/module7/test_vexa_image_write.cpp
    unit/module7/test_vexa_phy_nvr_flash.cpp
    unit/module7/test_vexa_spi_write.cpp
    unit/module7/test_vexa_update_checks.cpp
    unit/module7/test_vexa_verify.cpp
    unit/zor/test_flb_full_device_table.cpp
    unit/orva/test_orva_nvm_features.cpp
    unit/sim/test_parvox_registers.cpp
    unit/sim/test_parvox_semaphores.cpp
    unit/sim/test_parvox_spi_eeprom.cpp
    unit/sim/test_vexa_security.cpp
    unit/updatelib/test_dual_bank_signature.cpp
    unit/updatelib/test_netlist_image.cpp
    unit/updatelib/test_platform_native.cpp
    unit/updatelib/test_preserve_anvm.cpp
    unit/updatelib/test_preserve_engine.cpp
    unit/updatelib/test_preserve_gigabit.cpp
    unit/updatelib/test_preserve_map.cpp
    unit/updatelib/test_preserve_routines.cpp
    unit/updatelib/test_preserve_rules.cpp
    unit/updatelib/test_rollback_writer.cpp
    unit/updatelib/test_text_report.cpp
    unit/updatelib/test_verification.cpp
    unit/updatelib/test_xml_report.cpp)
function(lumora_test_target TARGET)
  cmake_parse_arguments(LT "" "E2E_GROUPS" "" ${ARGN})
  if(NOT LT_E2E_GROUPS)
    set(LT_E2E_GROUPS 1)
  endif()
  target_compile_options(${TARGET} PRIVATE -O0 ${LUMORA_AUX_DEBUG_INFO})
  if(NOT TARGET lumora_test_pch)
    set(pch_src ${CMAKE_BINARY_DIR}/lumora_test_pch.cpp)
    file(WRITE ${pch_src} "")
    add_library(lumora_test_pch OBJECT ${pch_src})
    target_compile_options(lumora_test_pch PRIVATE -O0 ${LUMORA_AUX_DEBUG_INFO})
    find_package(nlohmann_json 3 REQUIRED)
    target_link_libraries(lumora_test_pch PRIVATE GTest::gtest nlohmann_json::nlohmann_json)
    target_precompile_headers(lumora_test_pch PRIVATE ${LUMORA_TEST_PRECOMPILED_HEADERS})
  endif()
  target_precompile_headers(${TARGET} REUSE_FROM lumora_test_pch)
  get_target_property(srcs ${TARGET} SOURCES)
  set(e2e_srcs "")
  foreach(src IN LISTS srcs)
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(src ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${src})
    if(rel IN_LIST LUMORA_TEST_OWN_UNITS)
      continue()
    endif()
    if(rel MATCHES "^e2e/")
      list(APPEND e2e_srcs ${rel})
      continue()
    endif()
    if(NOT rel MATCHES "^unit/")
      continue()
    endif()
    string(MD5 hash ${rel})
    string(SUBSTRING ${hash} 0 6 hash)
    math(EXPR group "0x${hash} % ${LUMORA_TEST_GROUPS}")
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP group${group})
  endforeach()
  # An end-to-end program's files: in E2E_GROUPS groups (one unless given).
  foreach(rel IN LISTS e2e_srcs)
    string(MD5 hash ${rel})
    string(SUBSTRING ${hash} 0 6 hash)
    math(EXPR group "0x${hash} % ${LT_E2E_GROUPS}")
    set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/${rel} PROPERTIES UNITY_GROUP e2e${group})
  endforeach()
  set_target_properties(${TARGET} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A fixture in a test file's anonymous namespace is fine; in a group it is not the main
    # file, which this warning is about.
    target_compile_options(${TARGET} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# lumora_helper_programs_not_pie()
# Links the programs made after it in the calling folder (and its subfolders) position-dependent:
# for the test, fuzz, benchmark and simulator programs, never the product's.
macro(lumora_helper_programs_not_pie)
  add_link_options(-no-pie)
endmacro()
