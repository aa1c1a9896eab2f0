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
if(LUMORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LUMORA_FUZZ needs clang")
  endif()
  # Coverage instrumentation for the libraries the fuzz targets link.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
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
  target_compile_options(${NAME} PRIVATE ${LUMORA_WARNINGS})
  if(LL_DEPENDS)
    target_link_libraries(${NAME} PUBLIC ${LL_DEPENDS})
  endif()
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
# file's compile time and finds nothing), and the heavy headers nearly every test file includes
# (the test framework, the JSON records of the simulated host, the standard containers) are
# precompiled once per program instead of parsed in every file.
set(LUMORA_TEST_PRECOMPILED_HEADERS
    <gtest/gtest.h> <nlohmann/json.hpp> <algorithm> <cstdint> <cstdio> <cstring> <filesystem>
    <fstream> <functional> <map> <memory> <set> <sstream> <string> <vector>)
function(lumora_test_target TARGET)
  target_compile_options(${TARGET} PRIVATE -O0)
  target_precompile_headers(${TARGET} PRIVATE ${LUMORA_TEST_PRECOMPILED_HEADERS})
endfunction()
