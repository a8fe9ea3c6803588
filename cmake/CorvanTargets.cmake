# Common settings for the program's own targets.

# Warnings are errors in the project's own test builds (tools/test.sh and the scripts
# beside it turn this on); a packager's build with another compiler or build type
# should not fail on a warning that compiler adds.
option(CORVAN_WERROR "Treat compiler warnings as errors" OFF)
set(CORVAN_WERROR_FLAG)
if(CORVAN_WERROR)
  set(CORVAN_WERROR_FLAG -Werror)
endif()
set(CORVAN_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion ${CORVAN_WERROR_FLAG})
# GCC 12 at -O3 reports "literal" + std::string as an overlapping memcpy (GCC bug
# 105329): a false -Wrestrict that would stop every Release build.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND CORVAN_WARNINGS -Wno-restrict)
endif()

# corvan_library(NAME SOURCES... [DEPS ...]): one static library per directory.
function(corvan_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_compile_options(${name} PRIVATE ${CORVAN_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# corvan_test(NAME SOURCES... DEPS ...): a GoogleTest executable registered with ctest.
function(corvan_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Shared test helpers are included by their path under tests/ ("support/...").
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${CORVAN_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS unit)
endfunction()
